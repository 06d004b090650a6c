// Exit statuses of the command, its failures, and what each kind of failure
// becomes: the command's exit status and line, a batch's error object, and
// the Python exception. A new kind of failure is one more row.
#ifndef TIMING_ADJUST_CLI_FAILURE_H
#define TIMING_ADJUST_CLI_FAILURE_H

#include <csignal>
#include <exception>
#include <stdexcept>
#include <string>

namespace timing_adjust {

constexpr int exit_ok = 0;
constexpr int exit_internal_error = 1;  // a fault of the program itself
constexpr int exit_usage = 2;           // bad arguments, a scan that cannot be used, an output that cannot be written
constexpr int exit_analysis_failed = 3; // no numbers: the library answered a non-zero code, or a position was refused
constexpr int exit_withheld = 4;        // numbers computed but withheld: a warning makes them unreliable
// SIGINT stopped a scan. A stop's status is 128 + the signal, as a shell
// shows a process the signal ended: 143 for SIGTERM.
constexpr int exit_interrupted = 130;

// A problem with what the user asked for; the message is the one line shown.
class usage_failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A scan stopped by SIGINT or SIGTERM; the message is the one line shown.
// The exit status is 128 + the signal, as for a process the signal ended.
class interrupted_failure : public std::runtime_error {
public:
    explicit interrupted_failure(const std::string& what, int signal_number = SIGINT)
        : std::runtime_error(what), signal_number_(signal_number) {}
    int signal_number() const { return signal_number_; }

private:
    int signal_number_;
};

enum class failure_kind {
    usage,             // usage_failure: bad arguments, or a scan that cannot be used
    unreadable_input,  // a scan file that could not be read any more during the analysis
    output,            // an output not written; what existed before is untouched
    interrupted,       // stopped by a signal
    internal,          // anything else: a fault of the program itself
};

struct failure_outcome {
    failure_kind kind;
    int exit_status;
    const char* line_prefix;   // before the message on the command's line, after "timing-adjust: "
    bool item_failure;         // a batch reports it as its item's error object and goes on
    const char* python_error;  // the module's exception; nullptr leaves it to pybind11
};

inline constexpr failure_outcome failure_outcomes[] = {
    {failure_kind::usage, exit_usage, "", true, "UsageError"},
    {failure_kind::unreadable_input, exit_usage, "", true, "ScanReadError"},
    {failure_kind::output, exit_usage, "", false, "OutputError"},
    {failure_kind::interrupted, exit_interrupted, "", false, nullptr},
    {failure_kind::internal, exit_internal_error, "internal error: ", false, nullptr},
};

struct failure {
    failure_kind kind;
    std::string message;
    int signal_number = 0;  // interrupted: the signal that stopped it

    const failure_outcome& outcome() const;
    // The command's exit status: its kind's, or 128 + the signal.
    int exit_status() const;
};

// What a thrown std::exception is, and its message.
failure failure_of(const std::exception& e);

}  // namespace timing_adjust

#endif
