// The one place that handles the signals that stop a program: SIGINT,
// SIGTERM and SIGHUP. Three uses, each a call here:
// - a stop request: while one lives, the first SIGINT or SIGTERM asks the
//   work to stop (it is remembered, and an async-signal-safe action runs),
//   so that it winds down the normal way; the next one goes to what handled
//   the signal before;
// - an ending clean-up: a stop signal that ends the process first runs a
//   clean-up (the temporary output files are removed), then ends it as the
//   default action would;
// - holding them back in a thread while something must not be cut in two.
// A signal the process ignores is never taken; the default is the only
// disposition taken over unless a request says otherwise.
#ifndef TOVELANDRIX_HOST_SIGNALS_STOP_SIGNALS_H
#define TOVELANDRIX_HOST_SIGNALS_STOP_SIGNALS_H

#include <signal.h>

namespace tovelandrix::host {

struct stop_request_options {
    // A blocking read goes on after the signal; false: it returns EINTR, so
    // that a wait for the user ends.
    bool restart_reads = true;
    // Also takes a signal another handler holds (not only the default).
    bool over_other_handlers = false;
    // Runs in the handler on the first signal; async-signal-safe only.
    void (*on_request)() = nullptr;
};

// One at a time. The dispositions found come back in the destructor unless
// another has been installed meanwhile.
class stop_request {
public:
    explicit stop_request(const stop_request_options& options);
    ~stop_request();
    stop_request(const stop_request&) = delete;
    stop_request& operator=(const stop_request&) = delete;

    // SIGINT or SIGTERM once asked, else 0.
    static int arrived();
    // Takes the signals again where someone has changed them since (some
    // scanner backends reset SIGTERM for the thread that reads the device);
    // not after a request, so that a second one goes to the earlier handler.
    static void reassert();
};

// Installs, once and where the disposition is the default, the handler that
// runs clean_up before a stop signal ends the process. clean_up is
// async-signal-safe and reads fixed storage only.
void end_with_clean_up_on_stop(void (*clean_up)());

// Holds back SIGINT, SIGTERM and SIGHUP in this thread while it lives; they
// are delivered when it ends.
class stop_signals_held {
public:
    stop_signals_held();
    ~stop_signals_held();
    stop_signals_held(const stop_signals_held&) = delete;
    stop_signals_held& operator=(const stop_signals_held&) = delete;

private:
    sigset_t saved_;
};

}  // namespace tovelandrix::host

#endif
