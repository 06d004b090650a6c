#include "scan_interrupt.h"

#include <atomic>

namespace timing_adjust {
namespace {

// Read by the signal handler.
std::atomic<SANE_Handle> watched{nullptr};
static_assert(std::atomic<SANE_Handle>::is_always_lock_free, "the signal handler needs a lock-free atomic");

extern "C" void cancel_watched() {
    if (SANE_Handle h = watched.load()) sane_cancel(h);
}

tovelandrix::host::stop_request_options scan_stop() {
    tovelandrix::host::stop_request_options o;
    o.restart_reads = false;  // a wait for the user's Enter ends on the signal
    o.over_other_handlers = true;  // the output files' clean-up comes second
    o.on_request = cancel_watched;
    return o;
}

}  // namespace

scan_interrupt::scan_interrupt() : request_(scan_stop()) {}

scan_interrupt::~scan_interrupt() { watched.store(nullptr); }

void scan_interrupt::watch(SANE_Handle handle) { watched.store(handle); }

int scan_interrupt::arrived() { return tovelandrix::host::stop_request::arrived(); }

void scan_interrupt::reassert() { tovelandrix::host::stop_request::reassert(); }

}  // namespace timing_adjust
