// Temporary output files that exist right now, removed should the process be
// stopped by SIGINT, SIGTERM or SIGHUP before they are renamed into place.
//
// The signal handler is installed on the first registration, only for the
// signals whose handling is still the default, and only touches fixed
// storage: it unlinks the files, then lets the signal end the process as it
// would have.
#ifndef TOVELANDRIX_HOST_OUTPUT_PENDING_TEMP_FILES_H
#define TOVELANDRIX_HOST_OUTPUT_PENDING_TEMP_FILES_H

#include <signal.h>

namespace tovelandrix::host {

// Holds back SIGINT, SIGTERM and SIGHUP in this thread while it lives (they
// are delivered when it ends), so that a file can be created and registered
// with no stop in between.
class stop_signals_blocked {
public:
    stop_signals_blocked();
    ~stop_signals_blocked();
    stop_signals_blocked(const stop_signals_blocked&) = delete;
    stop_signals_blocked& operator=(const stop_signals_blocked&) = delete;

private:
    sigset_t saved_;
};

// A slot number for unregister_pending_temp_file, or -1 when the path could
// not be kept (too long, or too many at once): the file is then only removed
// by its owner.
int register_pending_temp_file(const char* path);
void unregister_pending_temp_file(int slot);

}  // namespace tovelandrix::host

#endif
