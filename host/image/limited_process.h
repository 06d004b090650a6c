// Work run in a child process of its own, for a decoder whose time no check
// of its input can bound: the child may use so much CPU time, and a crash in
// it ends only it. What it gives back goes through memory shared with it
// (shared_block).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

namespace tovelandrix::host::detail {

// Zeroed memory that a child process started after it writes and its parent
// reads.
class shared_block {
public:
    // Throws std::system_error when the memory cannot be had.
    explicit shared_block(std::size_t size);
    ~shared_block();
    shared_block(const shared_block&) = delete;
    shared_block& operator=(const shared_block&) = delete;

    unsigned char* data() const { return data_; }
    std::size_t size() const { return size_; }

private:
    unsigned char* data_ = nullptr;
    std::size_t size_ = 0;
};

// What a child may take. A child is never ended for being slow because the
// machine is busy: only for using its CPU time, for using none for `stall`
// (it waits rather than works: on a lock another thread of the parent held
// at the fork, say), or for not ending within `wall`, a time no decoding that
// works reaches however busy the machine.
struct process_limits {
    std::chrono::microseconds cpu{std::chrono::seconds{20}};
    std::chrono::milliseconds stall{std::chrono::seconds{10}};
    std::chrono::milliseconds wall{std::chrono::minutes{10}};
};

// How a child's work ended.
struct process_outcome {
    enum class kind {
        finished,     // the work returned
        out_of_time,  // it used its CPU time
        stalled,      // its CPU time did not advance for limits.stall, and it was ended
        overran,      // it did not end within limits.wall, and was ended
        ended,        // a signal ended it (signal), or it exited early
    };
    kind how = kind::finished;
    int signal = 0;
    // The CPU time it used, user and system.
    std::chrono::microseconds cpu_used{0};
};

// One child process running `work`. The child starts with every signal at
// its default action and none blocked, so that no handler of the parent
// (one that removes the parent's output files, say) runs in it; it ends when
// the parent does. The work must not throw, and should not take locks that
// other threads of the parent may hold.
class limited_process {
public:
    // Starts the child; throws std::system_error when it cannot.
    limited_process(const process_limits& limits, const std::function<void()>& work);
    // A child not waited for is ended and waited for.
    ~limited_process();
    limited_process(const limited_process&) = delete;
    limited_process& operator=(const limited_process&) = delete;

    // Waits for the child to end.
    process_outcome wait();

    // Waits for every child of `children` (each not waited for yet): their
    // CPU times together may come to `cpu`, and once they do, those still
    // running are ended as out of time. Each child's own limits hold as well.
    // The outcomes are in the children's order.
    static std::vector<process_outcome> wait_all(const std::vector<limited_process*>& children,
                                                 std::chrono::microseconds cpu);

private:
    pid_t pid_ = -1;
    process_limits limits_;
};

}  // namespace tovelandrix::host::detail
