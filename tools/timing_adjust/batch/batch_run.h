// Many scans in one command: the analyses run in worker threads of this
// process, each loading and analysing one item at a time, while the calling
// thread prints what they made in the order the items were given, as soon as
// every earlier item is printed.
#ifndef TIMING_ADJUST_BATCH_RUN_H
#define TIMING_ADJUST_BATCH_RUN_H

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

namespace timing_adjust {

// What one item gave, made on a worker thread: only text, so that no scan
// stays in memory while it waits for its turn to be printed.
struct batch_item {
    std::string err;     // for standard error, written first (trace lines, the line of an unreadable file)
    std::string out;     // for standard output
    int status = 0;      // exit_ok, exit_analysis_failed, exit_withheld or exit_usage
    std::exception_ptr fault;  // anything else; rethrown in its turn, ending the run
};

struct batch_setup {
    std::size_t count = 0;
    unsigned jobs = 1;           // worker threads, at least 1
    std::string unit = "scans";  // what the progress line counts
    bool quiet = false;          // no progress line (--quiet)
    // What decoding item i holds beside its windows (bytes, from its files'
    // headers; decoding_memory_need), asked before it is started; null for
    // none. Items that need some are started only while what the items
    // under way need, with theirs, stays within batch_decoding_budget (one
    // that needs more runs alone); an item that waits says so in one line
    // on standard error, naming item_name(i).
    std::function<std::uint64_t(std::size_t)> memory_need;
    std::function<std::string(std::size_t)> item_name;
};

// The most the decodings of a batch's items under way may hold at once: the
// memory budget of a run (1 GiB), less room for the process and the items
// that hold only their windows.
constexpr std::uint64_t batch_decoding_budget = (1ull << 30) - (128ull << 20);

// Runs work(0) .. work(count - 1) on the worker threads and prints each
// item's texts in order. A progress line on standard error while standard
// error is a terminal. SIGINT or SIGTERM (where not ignored) stops the
// taking of new items; what is done is printed and interrupted_failure
// thrown; a second one ends the process at once. An item that waits for
// memory waits for the one under way to end, never for a timer. Returns the exit status of
// all items: exit_usage when any file could not be read, else
// exit_analysis_failed when any analysis gave no numbers, else exit_withheld
// when any withheld its numbers, else exit_ok.
int run_batch(const batch_setup& setup, const std::function<batch_item(std::size_t)>& work);

// The number of worker threads --jobs takes by default: the processor
// count, at least 1.
unsigned default_jobs();

}  // namespace timing_adjust

#endif
