/*
 * Turns SIGINT and SIGTERM into a stop request, and optionally makes SIGINT, SIGTERM and SIGHUP
 * run a clean-up before the process dies. stop_request installs a handler that records the first
 * signal and calls a callback. A repeat signal restores the saved disposition and re-raises, so
 * the earlier behaviour takes over. end_with_clean_up_on_stop installs one-shot handlers that run
 * the clean-up and then die by the signal's default action. stop_signals_held blocks the ending
 * signals in the calling thread for its lifetime. All state is file-wide, so stop_request objects
 * must live one at a time.
 */
#include "stop_signals.h"

#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace tovelandrix::host {
namespace {

// The signals a request answers, and those that end the process.
constexpr int request_signals[] = {SIGINT, SIGTERM};
// Must equal the size of request_signals. slot_of maps SIGINT to 0 and any other signal to 1,
// which matches that array's order.
constexpr int request_count = 2;
constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Shared with the handlers: lock-free atomics, and dispositions written
// before the handler is installed.
std::atomic<int> arrived_signal{0};
std::atomic<void (*)()> request_action{nullptr};
std::atomic<void (*)()> ending_clean_up{nullptr};
// Filled by the constructor; the handler re-installs these on a repeat signal, and the destructor
// restores them.
struct sigaction previous[request_count];
bool installed[request_count];
int request_flags = 0;

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<void (*)()>::is_always_lock_free,
              "the signal handlers need lock-free atomics");

int slot_of(int signo) { return signo == SIGINT ? 0 : 1; }

extern "C" void on_request_signal(int signo) {
    int none = 0;
    // Only the first signal moves the value from 0, so arrived() keeps reporting that first one.
    if (!arrived_signal.compare_exchange_strong(none, signo)) {
        // Asked again: the work did not stop; let the earlier handler act.
        ::sigaction(signo, &previous[slot_of(signo)], nullptr);
        ::raise(signo);
        return;
    }
    // The callback runs inside the signal handler, so it may only do async-signal-safe work.
    if (void (*action)() = request_action.load()) action();
}

extern "C" void on_ending_signal(int signo) {
    // errno is saved because the clean-up and sigaction may change it under the interrupted code.
    const int saved_errno = errno;
    if (void (*clean_up)() = ending_clean_up.load()) clean_up();
    // The handler resets the disposition to default, so the re-raised signal terminates the
    // process the way the signal normally would.
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signo, &dfl, nullptr);
    errno = saved_errno;
    ::raise(signo);  // delivered once the handler returns, with the default action
}

struct sigaction request_action_of() {
    struct sigaction action {};
    action.sa_handler = on_request_signal;
    sigemptyset(&action.sa_mask);
    // With SA_RESTART, interrupted reads resume; without it they fail with EINTR, so a blocking
    // read can see the stop.
    action.sa_flags = request_flags;
    return action;
}

// A disposition with SA_SIGINFO uses sa_sigaction, so its sa_handler is not treated as SIG_DFL.
bool is_default(const struct sigaction& a) { return (a.sa_flags & SA_SIGINFO) == 0 && a.sa_handler == SIG_DFL; }

}  // namespace

stop_request::stop_request(const stop_request_options& options) {
    arrived_signal.store(0);
    request_action.store(options.on_request);
    request_flags = options.restart_reads ? SA_RESTART : 0;
    const struct sigaction action = request_action_of();
    for (int i = 0; i < request_count; ++i) {
        installed[i] = false;
        if (::sigaction(request_signals[i], nullptr, &previous[i]) != 0) continue;
        // Ignored signals are never taken over. Without over_other_handlers, only default
        // dispositions are replaced.
        const bool free = options.over_other_handlers ? previous[i].sa_handler != SIG_IGN : is_default(previous[i]);
        installed[i] = free && ::sigaction(request_signals[i], &action, nullptr) == 0;
    }
}

stop_request::~stop_request() {
    request_action.store(nullptr);
    for (int i = 0; i < request_count; ++i) {
        // A handler installed since (by the output files' clean-up, say)
        // stays.
        struct sigaction current {};
        // The saved disposition is restored only while this file's handler is still installed.
        if (installed[i] && ::sigaction(request_signals[i], nullptr, &current) == 0 &&
            current.sa_handler == on_request_signal) {
            ::sigaction(request_signals[i], &previous[i], nullptr);
        }
        installed[i] = false;
    }
}

int stop_request::arrived() { return arrived_signal.load(); }

void stop_request::reassert() {
    // Once a signal has arrived, nothing is re-installed, so the fallback restored by a repeat
    // signal stays in place.
    if (arrived_signal.load() != 0) return;
    const struct sigaction action = request_action_of();
    for (int i = 0; i < request_count; ++i) {
        struct sigaction current {};
        if (!installed[i] || ::sigaction(request_signals[i], nullptr, &current) != 0) continue;
        if (current.sa_handler != on_request_signal) ::sigaction(request_signals[i], &action, nullptr);
    }
}

void end_with_clean_up_on_stop(void (*clean_up)()) {
    static std::once_flag once;
    // Only the first call takes effect; a later clean-up function is ignored.
    std::call_once(once, [clean_up] {
        ending_clean_up.store(clean_up);
        for (int signo : ending_signals) {
            struct sigaction current {};
            if (::sigaction(signo, nullptr, &current) != 0) continue;
            // A program that ignores or handles the signal itself keeps doing so.
            if (!is_default(current)) continue;
            struct sigaction handler {};
            handler.sa_handler = on_ending_signal;
            sigemptyset(&handler.sa_mask);
            // All three ending signals are masked while the handler runs, so a second one cannot
            // interrupt the clean-up.
            for (int other : ending_signals) sigaddset(&handler.sa_mask, other);
            handler.sa_flags = SA_RESETHAND;
            ::sigaction(signo, &handler, nullptr);
        }
    });
}

// Blocks only in the calling thread; signals that arrive meanwhile stay pending and are delivered
// once the destructor restores the saved mask.
stop_signals_held::stop_signals_held() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int signo : ending_signals) sigaddset(&stops, signo);
    ::pthread_sigmask(SIG_BLOCK, &stops, &saved_);
}

stop_signals_held::~stop_signals_held() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

}  // namespace tovelandrix::host
