#include "pending_temp_files.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace tovelandrix::host {
namespace {

constexpr int slot_count = 32;
constexpr std::size_t longest_path = 4096;

// Written by the owning thread before `used` is set; read by the handler only
// while `used` is set.
struct slot {
    std::atomic<bool> used{false};
    char path[longest_path];
};
slot slots[slot_count];
std::mutex claim_mutex;  // claiming a slot; the handler never takes it

constexpr int cleaned_signals[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void remove_pending_and_reraise(int signo) {
    const int saved_errno = errno;
    for (slot& s : slots) {
        if (s.used.load(std::memory_order_acquire)) ::unlink(s.path);
    }
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ::sigaction(signo, &dfl, nullptr);
    errno = saved_errno;
    ::raise(signo);  // delivered once the handler returns, with the default action
}

void install_handler_once() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int signo : cleaned_signals) {
            struct sigaction current {};
            if (::sigaction(signo, nullptr, &current) != 0) continue;
            // A program that ignores or handles the signal itself keeps doing so.
            if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL) continue;
            struct sigaction handler {};
            handler.sa_handler = remove_pending_and_reraise;
            sigemptyset(&handler.sa_mask);
            for (int other : cleaned_signals) sigaddset(&handler.sa_mask, other);
            handler.sa_flags = SA_RESETHAND;
            ::sigaction(signo, &handler, nullptr);
        }
    });
}

}  // namespace

stop_signals_blocked::stop_signals_blocked() {
    install_handler_once();
    sigset_t stops;
    sigemptyset(&stops);
    for (int signo : cleaned_signals) sigaddset(&stops, signo);
    ::pthread_sigmask(SIG_BLOCK, &stops, &saved_);
}

stop_signals_blocked::~stop_signals_blocked() { ::pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

int register_pending_temp_file(const char* path) {
    install_handler_once();
    const std::size_t n = std::strlen(path);
    if (n >= longest_path) return -1;
    const std::lock_guard<std::mutex> lock(claim_mutex);
    for (int i = 0; i < slot_count; ++i) {
        slot& s = slots[i];
        if (s.used.load(std::memory_order_relaxed)) continue;
        std::memcpy(s.path, path, n + 1);
        s.used.store(true, std::memory_order_release);
        return i;
    }
    return -1;
}

void unregister_pending_temp_file(int slot_number) {
    if (slot_number < 0 || slot_number >= slot_count) return;
    slots[slot_number].used.store(false, std::memory_order_release);
}

}  // namespace tovelandrix::host
