/*
 * Echoes each traced line to standard error and keeps a copy for lines().
 */
#include "trace_tee.h"

#include <cstdio>

namespace timing_adjust {

// The three integer arguments are ignored.
void trace_tee::write(int, int, int, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    lines_.push_back(line);
}

}  // namespace timing_adjust
