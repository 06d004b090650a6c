#include "scan_interrupt.h"

#include <atomic>
#include <csignal>

namespace timing_adjust {
namespace {

constexpr int handled_signals[] = {SIGINT, SIGTERM};
constexpr int handled_count = 2;

// Shared with the handler: lock-free atomics, and dispositions written
// before the handler is installed.
std::atomic<SANE_Handle> watched{nullptr};
std::atomic<int> arrived_signal{0};
struct sigaction previous[handled_count];
bool installed[handled_count];

static_assert(std::atomic<SANE_Handle>::is_always_lock_free && std::atomic<int>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

int slot_of(int signal) { return signal == SIGINT ? 0 : 1; }

extern "C" void on_signal(int signal) {
    int none = 0;
    if (!arrived_signal.compare_exchange_strong(none, signal)) {
        // Asked again: the scan did not stop; let the earlier handler act.
        ::sigaction(signal, &previous[slot_of(signal)], nullptr);
        ::raise(signal);
        return;
    }
    if (SANE_Handle h = watched.load()) sane_cancel(h);
}

struct sigaction our_action() {
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    // No SA_RESTART: a wait for the user's Enter ends on the signal.
    action.sa_flags = 0;
    return action;
}

}  // namespace

scan_interrupt::scan_interrupt() {
    arrived_signal.store(0);
    const struct sigaction action = our_action();
    for (int i = 0; i < handled_count; ++i) {
        ::sigaction(handled_signals[i], nullptr, &previous[i]);
        installed[i] = previous[i].sa_handler != SIG_IGN;
        if (installed[i]) ::sigaction(handled_signals[i], &action, nullptr);
    }
}

scan_interrupt::~scan_interrupt() {
    watched.store(nullptr);
    for (int i = 0; i < handled_count; ++i) {
        // A handler installed since (by the output files' clean-up, say)
        // stays.
        struct sigaction current {};
        if (installed[i] && ::sigaction(handled_signals[i], nullptr, &current) == 0 &&
            current.sa_handler == on_signal) {
            ::sigaction(handled_signals[i], &previous[i], nullptr);
        }
        installed[i] = false;
    }
}

void scan_interrupt::watch(SANE_Handle handle) { watched.store(handle); }

int scan_interrupt::arrived() { return arrived_signal.load(); }

void scan_interrupt::reassert() {
    if (arrived_signal.load() != 0) return;  // a second signal goes to the earlier handler
    const struct sigaction action = our_action();
    for (int i = 0; i < handled_count; ++i) {
        struct sigaction current {};
        if (!installed[i] || ::sigaction(handled_signals[i], nullptr, &current) != 0) continue;
        if (current.sa_handler != on_signal) ::sigaction(handled_signals[i], &action, nullptr);
    }
}

}  // namespace timing_adjust
