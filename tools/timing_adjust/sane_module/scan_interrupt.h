// SIGINT and SIGTERM while a scanner is open: the first one cancels the
// running scan (sane_cancel may be called from a signal handler) and is
// remembered, so the scan ends the normal way, the device is closed and
// every output in progress is removed as the stack unwinds. A second one
// goes to whatever handled the signal before. A signal the process was
// started ignoring stays ignored. The signals themselves are handled where
// every stop is (stop_signals.h).
#ifndef TIMING_ADJUST_SCAN_INTERRUPT_H
#define TIMING_ADJUST_SCAN_INTERRUPT_H

#include <sane/sane.h>

#include "stop_signals.h"

namespace timing_adjust {

class scan_interrupt {
public:
    // Installs the handlers; the previous ones come back in the destructor
    // unless another has been installed meanwhile. One at a time.
    scan_interrupt();
    ~scan_interrupt();
    scan_interrupt(const scan_interrupt&) = delete;
    scan_interrupt& operator=(const scan_interrupt&) = delete;

    // The device the handler cancels; nullptr for none.
    static void watch(SANE_Handle handle);
    // The signal that arrived, or 0.
    static int arrived();
    // Puts the handlers back where a backend has changed them (some reset
    // SIGTERM for the thread that reads the device).
    static void reassert();

private:
    tovelandrix::host::stop_request request_;
};

}  // namespace timing_adjust

#endif
