#include "limited_process.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <system_error>
#include <thread>

#include "work_cancellation.h"

namespace tovelandrix::host::detail {

shared_block::shared_block(std::size_t size) : size_(size) {
    void* p = ::mmap(nullptr, size == 0 ? 1 : size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::system_error(errno, std::generic_category(), "shared memory");
    data_ = static_cast<unsigned char*>(p);
}

shared_block::~shared_block() { ::munmap(data_, size_ == 0 ? 1 : size_); }

namespace {

// In the child, before the work: what it inherited from the parent thread
// (handlers, a blocked mask, a CPU limit of its own) is set anew.
void prepare_child(pid_t parent, unsigned cpu_seconds) {
    for (int signo = 1; signo < NSIG; ++signo) {
        if (signo == SIGKILL || signo == SIGSTOP) continue;
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        ::sigaction(signo, &dfl, nullptr);  // fails harmlessly for the C library's own signals
    }
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != parent) ::_exit(127);  // the parent ended before the line above
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_CPU, &limit) != 0) ::_exit(126);
    const rlim_t seconds = cpu_seconds;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > seconds) {
        limit.rlim_cur = seconds;
        // SIGXCPU at the soft limit ends the child; the hard limit is a second later.
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > seconds + 1) limit.rlim_max = seconds + 1;
    }
    if (::setrlimit(RLIMIT_CPU, &limit) != 0) ::_exit(126);
    sigset_t none;
    sigemptyset(&none);
    ::pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

limited_process::limited_process(unsigned cpu_seconds, unsigned wall_seconds, const std::function<void()>& work)
    : wall_seconds_(wall_seconds) {
    // Every signal is held across the fork, so that none reaches a handler
    // of the parent's in the child before the child has set them back.
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare_child(parent, cpu_seconds);
        work();
        ::_exit(0);
    }
    const int fork_error = errno;
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    if (pid < 0) throw std::system_error(fork_error, std::generic_category(), "fork");
    pid_ = pid;
}

limited_process::~limited_process() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

process_outcome limited_process::wait() {
    using clock = std::chrono::steady_clock;
    const clock::time_point deadline = clock::now() + std::chrono::seconds(wall_seconds_);
    // Polled, the pause doubling from 1 ms to 50 ms: most decodings end
    // within milliseconds.
    std::chrono::milliseconds pause{1};
    bool ended_here = false;
    int status = 0;
    pid_t ended = 0;
    for (;;) {
        ended = ::waitpid(pid_, &status, ended_here ? 0 : WNOHANG);
        if (ended < 0 && errno == EINTR) continue;
        if (ended != 0) break;
        if (clock::now() >= deadline) {
            ::kill(pid_, SIGKILL);
            ended_here = true;
            continue;
        }
        // A cancelled work ends the child: the destructor kills it.
        throw_if_cancelled();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
    pid_ = -1;
    process_outcome outcome;
    if (ended < 0) {
        // Reaped by someone else (a parent that ignores SIGCHLD): how it
        // ended is not known.
        outcome.how = process_outcome::kind::ended;
    } else if (WIFSIGNALED(status)) {
        outcome.signal = WTERMSIG(status);
        outcome.how = outcome.signal == SIGXCPU                        ? process_outcome::kind::out_of_time
                      : ended_here && outcome.signal == SIGKILL ? process_outcome::kind::stalled
                                                                : process_outcome::kind::ended;
    } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        outcome.how = process_outcome::kind::ended;
    }
    return outcome;
}

}  // namespace tovelandrix::host::detail
