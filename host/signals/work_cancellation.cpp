/*
 * Keeps a per-thread chain of cancellable_work objects linked through outer_, so
 * throw_if_cancelled checks the innermost work of the calling thread. Works on a thread must end
 * in the reverse order of their creation, because each destructor restores the pointer it found.
 */
#include "work_cancellation.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace tovelandrix::host {
namespace {

thread_local cancellable_work* current_work = nullptr;
thread_local bool paused_once = false;

void pause_for_test(const cancellable_work& work) {
    // This is read once per process because the pointer is static, so a change to the variable
    // after the first call has no effect.
    static const char* const pause_file = std::getenv("TIMING_ADJUST_TEST_PAUSE_FILE");
    if (pause_file == nullptr || *pause_file == '\0' || paused_once) return;
    // The flag is set before the file is created and is never reset, so each thread pauses at most
    // once, even across later works.
    paused_once = true;
    const int fd = ::open(pause_file, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) ::close(fd);
    while (!work.cancelled()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace

cancellable_work::cancellable_work() : outer_(current_work) { current_work = this; }

cancellable_work::~cancellable_work() { current_work = outer_; }

void throw_if_cancelled() {
    const cancellable_work* work = current_work;
    if (work == nullptr) return;
    pause_for_test(*work);
    if (work->cancelled()) throw work_cancelled();
}

}  // namespace tovelandrix::host
