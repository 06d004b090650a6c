#include "limited_process.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <optional>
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

using std::chrono::microseconds;
using clock = std::chrono::steady_clock;

// In the child, before the work: what it inherited from the parent thread
// (handlers, a blocked mask, a CPU limit of its own) is set anew. Its own
// CPU limit is the parent's check's backstop, rounded up to whole seconds.
void prepare_child(pid_t parent, microseconds cpu) {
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
    const rlim_t seconds = static_cast<rlim_t>(std::max<std::int64_t>(1, (cpu.count() + 999999) / 1000000));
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

microseconds cpu_of(const struct rusage& usage) {
    return std::chrono::seconds(usage.ru_utime.tv_sec) + microseconds(usage.ru_utime.tv_usec) +
           std::chrono::seconds(usage.ru_stime.tv_sec) + microseconds(usage.ru_stime.tv_usec);
}

// The CPU time a running child has used so far; `fallback` when it cannot
// be read (the child has just ended).
microseconds cpu_so_far(pid_t pid, microseconds fallback) {
    clockid_t id;
    timespec t{};
    if (::clock_getcpuclockid(pid, &id) != 0 || ::clock_gettime(id, &t) != 0) return fallback;
    return std::chrono::seconds(t.tv_sec) + std::chrono::duration_cast<microseconds>(std::chrono::nanoseconds(t.tv_nsec));
}

}  // namespace

limited_process::limited_process(const process_limits& limits, const std::function<void()>& work) : limits_(limits) {
    // Every signal is held across the fork, so that none reaches a handler
    // of the parent's in the child before the child has set them back.
    sigset_t all, saved;
    sigfillset(&all);
    ::pthread_sigmask(SIG_SETMASK, &all, &saved);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
        prepare_child(parent, limits.cpu);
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

process_outcome limited_process::wait() { return wait_all({this}, limits_.cpu).front(); }

std::vector<process_outcome> limited_process::wait_all(const std::vector<limited_process*>& children,
                                                       microseconds cpu) {
    using kind = process_outcome::kind;
    struct watched {
        limited_process* child;
        bool done = false;
        microseconds cpu{0};                 // used so far, or in all once done
        clock::time_point last_progress;     // when its CPU time last advanced
        std::optional<kind> ended_for;       // why this side ended it
    };
    const clock::time_point start = clock::now();
    std::vector<watched> w;
    for (limited_process* c : children) w.push_back({c, c->pid_ <= 0, microseconds{0}, start, std::nullopt});
    std::vector<process_outcome> outcomes(children.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        if (w[i].done) outcomes[i].how = kind::ended;  // waited for before
    }
    const auto end_it = [](watched& c, kind why) {
        if (c.ended_for) return;
        ::kill(c.child->pid_, SIGKILL);
        c.ended_for = why;
    };
    // Polled, the pause doubling from 1 ms to 50 ms: most decodings end
    // within milliseconds.
    std::chrono::milliseconds pause{1};
    for (;;) {
        const clock::time_point now = clock::now();
        bool running = false;
        microseconds total{0};
        for (std::size_t i = 0; i < w.size(); ++i) {
            watched& c = w[i];
            if (!c.done) {
                int status = 0;
                struct rusage usage {};
                pid_t ended = 0;
                do {
                    // One ended here is reaped at once: it ends within moments of SIGKILL.
                    ended = ::wait4(c.child->pid_, &status, c.ended_for ? 0 : WNOHANG, &usage);
                } while (ended < 0 && errno == EINTR);
                if (ended == 0) {
                    const microseconds now_cpu = cpu_so_far(c.child->pid_, c.cpu);
                    if (now_cpu > c.cpu) {
                        c.cpu = now_cpu;
                        c.last_progress = now;
                    }
                    running = true;
                } else {
                    c.done = true;
                    c.child->pid_ = -1;
                    process_outcome& o = outcomes[i];
                    if (ended < 0) {
                        // Reaped by someone else (a parent that ignores
                        // SIGCHLD): how it ended is not known.
                        o.how = kind::ended;
                    } else {
                        c.cpu = cpu_of(usage);
                        if (WIFSIGNALED(status)) {
                            o.signal = WTERMSIG(status);
                            o.how = o.signal == SIGXCPU                       ? kind::out_of_time
                                    : c.ended_for && o.signal == SIGKILL ? *c.ended_for
                                                                         : kind::ended;
                        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
                            o.how = kind::ended;
                        }
                    }
                    o.cpu_used = c.cpu;
                }
            }
            total += c.cpu;
        }
        if (!running) break;
        for (watched& c : w) {
            if (c.done) continue;
            if (total >= cpu || c.cpu >= c.child->limits_.cpu) {
                end_it(c, kind::out_of_time);
            } else if (now - c.last_progress >= c.child->limits_.stall) {
                end_it(c, kind::stalled);
            } else if (now - start >= c.child->limits_.wall) {
                end_it(c, kind::overran);
            }
        }
        if (std::any_of(w.begin(), w.end(), [](const watched& c) { return !c.done && c.ended_for; })) continue;
        // A cancelled work ends the child: the destructor kills it.
        throw_if_cancelled();
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds{50});
    }
    return outcomes;
}

}  // namespace tovelandrix::host::detail
