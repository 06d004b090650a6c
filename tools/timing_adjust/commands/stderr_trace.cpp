/*
 * Writes each trace line to standard error unchanged and flushes it at once, so every line shows
 * as it comes.
 */
#include "stderr_trace.h"

#include <cstdio>

namespace timing_adjust {

void stderr_trace::write(int, int, int, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

}  // namespace timing_adjust
