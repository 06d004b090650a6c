// Work run in a child process of its own, for a decoder whose time no check
// of its input can bound: the child may use so many seconds of CPU, and a
// crash in it ends only it. What it gives back goes through memory shared
// with it (shared_block).
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>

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

// How a child's work ended.
struct process_outcome {
    enum class kind {
        finished,     // the work returned
        out_of_time,  // it used its seconds of CPU
        stalled,      // it did not end within its seconds of time, and was ended
        ended,        // a signal ended it (signal), or it exited early
    };
    kind how = kind::finished;
    int signal = 0;
};

// One child process running `work`. The child starts with every signal at
// its default action and none blocked, so that no handler of the parent
// (one that removes the parent's output files, say) runs in it; it ends when
// the parent does. The work must not throw, and should not take locks that
// other threads of the parent may hold; a child that waits for ever anyway
// (on a lock another thread held at the fork) is ended after wall_seconds.
class limited_process {
public:
    // Starts the child; throws std::system_error when it cannot.
    limited_process(unsigned cpu_seconds, unsigned wall_seconds, const std::function<void()>& work);
    // A child not waited for is ended and waited for.
    ~limited_process();
    limited_process(const limited_process&) = delete;
    limited_process& operator=(const limited_process&) = delete;

    // Waits for the child to end.
    process_outcome wait();

private:
    pid_t pid_ = -1;
    unsigned wall_seconds_;
};

}  // namespace tovelandrix::host::detail
