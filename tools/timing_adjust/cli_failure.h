// Exit statuses of the command and the error that ends it with status 2.
#ifndef TIMING_ADJUST_CLI_FAILURE_H
#define TIMING_ADJUST_CLI_FAILURE_H

#include <stdexcept>

namespace timing_adjust {

constexpr int exit_ok = 0;
constexpr int exit_internal_error = 1;  // a fault of the program itself
constexpr int exit_usage = 2;           // bad arguments, a scan that cannot be used, an output that cannot be written
constexpr int exit_analysis_failed = 3; // the library answered a non-zero code
constexpr int exit_interrupted = 130;   // SIGINT or SIGTERM stopped a scan

// A problem with what the user asked for; the message is the one line shown.
class usage_failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A scan stopped by SIGINT or SIGTERM; the message is the one line shown.
class interrupted_failure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace timing_adjust

#endif
