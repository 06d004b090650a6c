// The line on a terminal's standard error that says how far a batch has
// come, rewritten in place. Everything else written to the terminal while it
// shows goes through clear() first, so that no output lands inside it.
#ifndef TIMING_ADJUST_PROGRESS_LINE_H
#define TIMING_ADJUST_PROGRESS_LINE_H

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace timing_adjust {

// "12/200 scans, 2.4 scans/s, 1:18 left": the rate and the time left once
// something is done and time has passed.
std::string progress_text(std::size_t done, std::size_t total, const std::string& unit, double seconds);

class progress_line {
public:
    // Shows nothing when enabled is false.
    progress_line(std::FILE* terminal, std::size_t total, std::string unit, bool enabled);
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    void show(std::size_t done);
    // Blanks the line and puts the cursor back at its start.
    void clear();

private:
    std::FILE* terminal_;
    std::size_t total_;
    std::string unit_;
    bool enabled_;
    std::size_t shown_width_ = 0;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace timing_adjust

#endif
