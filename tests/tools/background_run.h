// Running the built timing-adjust program with its own environment, folder
// and standard input, and reaching it while it runs (to send it a signal).
#ifndef TIMING_ADJUST_TESTS_BACKGROUND_RUN_H
#define TIMING_ADJUST_TESTS_BACKGROUND_RUN_H

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "program_run.h"

namespace timing_adjust_tests {

struct run_setup {
    std::vector<std::pair<std::string, std::string>> environment;  // set over the test's own
    std::string folder;                                             // empty: the test's own
    int standard_input = -1;                                        // -1: /dev/null
};

class running_program {
public:
    running_program(const std::vector<std::string>& args, const run_setup& setup);
    // Kills the program if it still runs.
    ~running_program();
    running_program(const running_program&) = delete;
    running_program& operator=(const running_program&) = delete;

    pid_t pid() const { return pid_; }
    // Waits (up to the limit) until the program has a handler for the signal.
    bool wait_until_handling(int signal, int limit_ms) const;
    // Waits until it has written text on standard error.
    bool wait_for_error_text(const std::string& text, int limit_ms) const;
    program_result wait();

private:
    scratch_dir capture_;
    pid_t pid_ = -1;
};

program_result run_program_with(const std::vector<std::string>& args, const run_setup& setup);

}  // namespace timing_adjust_tests

#endif
