#include "batch_run.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <iostream>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "cli_failure.h"
#include "file_name_text.h"
#include "output_file.h"
#include "progress_line.h"
#include "standard_output.h"
#include "stop_signals.h"

namespace timing_adjust {
namespace {

// The first SIGINT or SIGTERM of a batch: no new item is started. Reads
// under way in the workers go on as if nothing had come; a second one ends
// the process as it would have.
tovelandrix::host::stop_request_options batch_stop() {
    tovelandrix::host::stop_request_options o;
    o.restart_reads = true;
    return o;
}

// How often the printing thread looks for a stop signal and refreshes the
// progress line while it waits.
constexpr std::chrono::milliseconds poll_interval{200};

}  // namespace

unsigned default_jobs() { return std::max(1u, std::thread::hardware_concurrency()); }

int run_batch(const batch_setup& setup, const std::function<batch_item(std::size_t)>& work) {
    const std::size_t count = setup.count;
    std::vector<std::optional<batch_item>> results(count);
    std::mutex mutex;
    std::condition_variable finished;
    std::size_t done = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> quit{false};
    const tovelandrix::host::stop_request stop(batch_stop());
    const auto stop_signal = [] { return tovelandrix::host::stop_request::arrived(); };

    // The memory the decodings under way hold (batch_decoding_budget), and
    // the lines of items that wait for it, to be printed.
    std::uint64_t memory_in_use = 0;
    std::condition_variable memory_freed;
    std::vector<std::string> wait_lines;
    constexpr std::uint64_t mib = 1ull << 20;
    // Waits until item i's decoding fits beside those under way, and takes
    // its memory; false when the batch stops meanwhile.
    const auto take_memory = [&](std::size_t i, std::uint64_t need) {
        std::unique_lock<std::mutex> lock(mutex);
        const auto fits = [&] { return memory_in_use == 0 || memory_in_use + need <= batch_decoding_budget; };
        if (!fits()) {
            const std::string name = setup.item_name ? setup.item_name(i) : "item " + std::to_string(i + 1);
            wait_lines.push_back(tovelandrix::host::file_name_text(name) + ": waits for memory: its decoding needs " +
                                 std::to_string((need + mib - 1) / mib) + " MiB beside the " +
                                 std::to_string((memory_in_use + mib - 1) / mib) + " MiB of those under way, " +
                                 std::to_string(batch_decoding_budget / mib) + " MiB at most at once");
            finished.notify_one();
            while (!fits()) {
                if (quit.load() || stop_signal() != 0) return false;
                memory_freed.wait_for(lock, poll_interval);
            }
        }
        memory_in_use += need;
        return true;
    };
    auto worker = [&] {
        while (!quit.load() && stop_signal() == 0) {
            const std::size_t i = next.fetch_add(1);
            if (i >= count) return;
            batch_item item;
            std::uint64_t need = 0;
            try {
                need = setup.memory_need ? setup.memory_need(i) : 0;
                if (need > 0 && !take_memory(i, need)) return;
                item = work(i);
            } catch (...) {
                item.fault = std::current_exception();
            }
            {
                const std::lock_guard<std::mutex> lock(mutex);
                memory_in_use -= need;
                results[i] = std::move(item);
                ++done;
            }
            memory_freed.notify_all();
            finished.notify_one();
        }
    };
    // Joined on every way out, after the workers' current items.
    struct worker_threads {
        std::atomic<bool>& quit;
        std::vector<std::thread> threads;
        void join() {
            quit.store(true);
            for (std::thread& t : threads) {
                if (t.joinable()) t.join();
            }
        }
        ~worker_threads() { join(); }
    } workers{quit, {}};
    const std::size_t thread_count = std::min<std::size_t>(std::max(1u, setup.jobs), std::max<std::size_t>(count, 1));
    for (std::size_t t = 0; t < thread_count; ++t) workers.threads.emplace_back(worker);

    progress_line progress(stderr, count, setup.unit, !setup.quiet && ::isatty(STDERR_FILENO) == 1);
    bool any_unreadable = false;
    bool any_failed = false;
    bool any_withheld = false;
    std::size_t printed = 0;
    progress.show(0);
    while (printed < count) {
        std::vector<batch_item> ready;
        std::vector<std::string> lines;
        std::size_t done_now = 0;
        {
            std::unique_lock<std::mutex> lock(mutex);
            finished.wait_for(lock, poll_interval, [&] {
                return results[printed].has_value() || !wait_lines.empty() || stop_signal() != 0;
            });
            lines = std::move(wait_lines);
            wait_lines.clear();
            while (printed + ready.size() < count && results[printed + ready.size()].has_value()) {
                ready.push_back(std::move(*results[printed + ready.size()]));
            }
            for (std::size_t i = printed; i < printed + ready.size(); ++i) results[i].reset();
            done_now = done;
        }
        if (!ready.empty() || !lines.empty()) progress.clear();
        for (const std::string& line : lines) std::cerr << line << '\n' << std::flush;
        for (batch_item& item : ready) {
            if (item.fault) {
                std::cout << std::flush;
                workers.join();
                std::rethrow_exception(item.fault);
            }
            std::cerr << item.err << std::flush;
            std::cout << item.out << std::flush;
            // A lost result ends the run: what follows could not be read either.
            if (const int error = tovelandrix::host::standard_output_error()) {
                workers.join();
                progress.clear();
                throw tovelandrix::host::output_file_error(std::string("cannot write standard output: ") +
                                                           std::strerror(error));
            }
            any_unreadable = any_unreadable || item.status == exit_usage;
            any_failed = any_failed || item.status == exit_analysis_failed;
            any_withheld = any_withheld || item.status == exit_withheld;
            ++printed;
        }
        if (stop_signal() != 0) {
            // What the workers are on is finished; what follows a gap
            // cannot be printed in order, and is left.
            workers.join();
            const std::lock_guard<std::mutex> lock(mutex);
            progress.clear();
            for (; printed < count && results[printed].has_value() && !results[printed]->fault; ++printed) {
                std::cerr << results[printed]->err << std::flush;
                std::cout << results[printed]->out << std::flush;
            }
            throw interrupted_failure("stopped by " + std::string(stop_signal() == SIGINT ? "SIGINT" : "SIGTERM") +
                                      "; the first " + std::to_string(printed) + " of " + std::to_string(count) + " " +
                                      setup.unit + " are printed, the rest not",
                                      stop_signal());
        }
        progress.show(done_now);
    }
    progress.clear();
    if (any_unreadable) return exit_usage;
    if (any_failed) return exit_analysis_failed;
    return any_withheld ? exit_withheld : exit_ok;
}

}  // namespace timing_adjust
