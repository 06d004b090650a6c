/*
 * Runs a batch on worker threads that claim item indices from a shared atomic counter, store each
 * result in its slot under a mutex and wake the calling thread. The calling thread prints the
 * slots strictly in index order as each next one fills. A guard object installs SIGINT and SIGTERM
 * handlers for the run and restores them afterwards; the handler only records the signal, which
 * workers and printer poll. The worker threads are joined by another guard on every way out,
 * including a rethrown fault and the interrupted_failure thrown after a stop.
 */
#include "batch_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli_failure.h"
#include "progress_line.h"

namespace timing_adjust {
namespace {

// The first SIGINT or SIGTERM of a batch: no new item is started. The
// handler resets itself, so a second one ends the process as it would have.
std::atomic<int> stop_signal{0};
// The handler stores into this atomic from signal context, where taking a lock could deadlock, so
// it must be lock-free.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free atomic");

extern "C" void on_stop_signal(int signo) { stop_signal.store(signo); }

class stop_on_signals {
public:
    stop_on_signals() {
        // Cleared first so that a signal recorded during an earlier batch in this process does not
        // stop this one at once.
        stop_signal.store(0);
        struct sigaction action {};
        action.sa_handler = on_stop_signal;
        sigemptyset(&action.sa_mask);
        // Reads under way in the workers go on as if nothing had come.
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        // installed_ records, per signal, whether this object put its handler in; the destructor
        // touches only those signals.
        for (int i = 0; i < count; ++i) {
            // A signal the process was started ignoring, or that someone
            // else handles, is left as it is.
            installed_[i] = ::sigaction(signals[i], nullptr, &previous_[i]) == 0 &&
                            (previous_[i].sa_flags & SA_SIGINFO) == 0 && previous_[i].sa_handler == SIG_DFL &&
                            ::sigaction(signals[i], &action, nullptr) == 0;
        }
    }
    ~stop_on_signals() {
        for (int i = 0; i < count; ++i) {
            struct sigaction current {};
            // The earlier action is put back only while this handler is still in place. After
            // SA_RESETHAND has fired, or after something else replaced the handler, the current
            // action is left alone.
            if (installed_[i] && ::sigaction(signals[i], nullptr, &current) == 0 &&
                current.sa_handler == on_stop_signal) {
                ::sigaction(signals[i], &previous_[i], nullptr);
            }
        }
    }
    stop_on_signals(const stop_on_signals&) = delete;
    stop_on_signals& operator=(const stop_on_signals&) = delete;

private:
    static constexpr int count = 2;
    static constexpr int signals[count] = {SIGINT, SIGTERM};
    struct sigaction previous_[count];
    bool installed_[count] = {false, false};
};

// How often the printing thread looks for a stop signal and refreshes the
// progress line while it waits.
constexpr std::chrono::milliseconds poll_interval{200};

}  // namespace

// hardware_concurrency may answer 0 when it cannot tell, hence the floor of 1.
unsigned default_jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

int run_batch(const batch_setup& setup, const std::function<batch_item(std::size_t)>& work) {
    const std::size_t count = setup.count;
    // One slot per item: a worker fills it and the printer takes and empties it, both under mutex.
    std::vector<std::optional<batch_item>> results(count);
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
    // fetch_add hands each index to exactly one worker; an index at or past count ends that
    // worker.
    std::atomic<std::size_t> next{0};
    std::atomic<bool> quit{false};
    stop_on_signals stop;

    auto worker = [&] {
        // Workers check quit and the signal only between items, so an item under way always
        // finishes.
        while (!quit.load() && stop_signal.load() == 0) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            batch_item item;
            try {
                item = work(i);
            } catch (...) {
                item.fault = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                results[i] = std::move(item);
                ++done;
            }
            // Only the printing thread waits on finished, so waking one waiter is enough.
            finished.notify_one();
        }
    };
    // Joined on every way out, after the workers' current items.
    struct worker_threads {
        std::atomic<bool>& quit;
        std::vector<std::thread> threads;
        void join() {
            // Set before joining, so workers take no new item after the one they are on.
            quit.store(true);
            for (std::thread& t : threads) {
                if (t.joinable()) t.join();
            }
        }
        ~worker_threads() { join(); }
    } workers{quit, {}};
    // Between 1 and count threads, never more than there are items. jobs 8 with 3 items starts 3
    // threads. count 0 still starts one, which gets index 0 and returns at once.
    const std::size_t thread_count = std::min<std::size_t>(std::max(1u, setup.jobs), std::max<std::size_t>(count, 1));
    for (std::size_t t = 0; t < thread_count; ++t) workers.threads.emplace_back(worker);

    progress_line progress(stderr, count, setup.unit, ::isatty(STDERR_FILENO) == 1);
    bool any_unreadable = false;
    bool any_failed = false;
    std::size_t printed = 0;
    progress.show(0);
    while (printed < count) {
        std::vector<batch_item> ready;
        std::size_t done_now = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            // Wakes when the next slot in order is filled or a signal came. It also wakes after
            // poll_interval regardless, so the progress line keeps moving; a timed-out wake just
            // goes round the loop.
            finished.wait_for(lock, poll_interval,
                              [&] { return results[printed].has_value() || stop_signal.load() != 0; });
            // Takes the longest run of filled slots from printed on, so items finished out of
            // order print together once the gap before them fills.
            while (printed + ready.size() < count && results[printed + ready.size()].has_value()) {
                ready.push_back(std::move(*results[printed + ready.size()]));
            }
            // The emptied slots free each taken item's text before it is printed.
            for (std::size_t i = printed; i < printed + ready.size(); ++i) results[i].reset();
            done_now = done;
        }
        // Cleared before any output so that no output lands inside the progress line.
        if (!ready.empty()) progress.clear();
        for (batch_item& item : ready) {
            // A fault ends the run. Output so far is flushed, the workers finish their current
            // items and are joined, and then the exception goes up; no item after it is printed.
            if (item.fault) {
                std::cout << std::flush;
                workers.join();
                std::rethrow_exception(item.fault);
            }
            // Standard error goes first so that an item's trace lines come before its results.
            std::cerr << item.err << std::flush;
            std::cout << item.out << std::flush;
            any_unreadable = any_unreadable || item.status == exit_usage;
            any_failed = any_failed || item.status == exit_analysis_failed;
            ++printed;
        }
        if (stop_signal.load() != 0) {
            // What the workers are on is finished; what follows a gap
            // cannot be printed in order, and is left.
            workers.join();
            const std::lock_guard<std::mutex> lock(mutex);
            progress.clear();
            // After the join no worker writes a slot. Printing goes on until the first empty slot
            // or the first fault.
            for (; printed < count && results[printed].has_value() && !results[printed]->fault; ++printed) {
                std::cerr << results[printed]->err << std::flush;
                std::cout << results[printed]->out << std::flush;
            }
            throw interrupted_failure("stopped by " + std::string(stop_signal.load() == SIGINT ? "SIGINT" : "SIGTERM") +
                                      "; the first " + std::to_string(printed) + " of " + std::to_string(count) + " " +
                                      setup.unit + " are printed, the rest not");
        }
        progress.show(done_now);
    }
    progress.clear();
    // An unreadable file outranks a failed analysis.
    if (any_unreadable) return exit_usage;
    return any_failed ? exit_analysis_failed : exit_ok;
}

}  // namespace timing_adjust
