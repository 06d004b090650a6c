// A long piece of work asked to stop from another thread: Python's Ctrl-C,
// seen by the thread that waits for the work, reaches the work this way.
//
// The work runs inside a cancellable_work on its own thread; the places
// that take long (the rows of a decoding, the wait for a decoding child)
// call throw_if_cancelled(), which throws work_cancelled once cancel() has
// been called. The exception unwinds the work the normal way: its outputs
// are not committed and their temporary files go.
#ifndef TOVELANDRIX_HOST_SIGNALS_WORK_CANCELLATION_H
#define TOVELANDRIX_HOST_SIGNALS_WORK_CANCELLATION_H

#include <atomic>
#include <stdexcept>

namespace tovelandrix::host {

class work_cancelled : public std::runtime_error {
public:
    work_cancelled() : std::runtime_error("the work was cancelled") {}
};

// The work of this thread while it lives; one at a time per thread.
class cancellable_work {
public:
    cancellable_work();
    ~cancellable_work();
    cancellable_work(const cancellable_work&) = delete;
    cancellable_work& operator=(const cancellable_work&) = delete;

    // From any thread.
    void cancel() { asked_.store(true); }
    bool cancelled() const { return asked_.load(); }

private:
    std::atomic<bool> asked_{false};
    cancellable_work* outer_;
};

// Throws work_cancelled when the work this thread runs has been cancelled;
// nothing outside a cancellable_work.
//
// For the tests: with TIMING_ADJUST_TEST_PAUSE_FILE set, the first call in a
// cancellable work creates that file and then waits until the work is
// cancelled, so that a test sends its signal while the work is surely under
// way.
void throw_if_cancelled();

}  // namespace tovelandrix::host

#endif
