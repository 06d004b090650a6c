// The trace sink of the command: every line the library traces goes to
// standard error at once, unchanged, and is kept for the JSON report.
#ifndef TIMING_ADJUST_TRACE_TEE_H
#define TIMING_ADJUST_TRACE_TEE_H

#include <string>
#include <vector>

#include "scanner_backend.h"

namespace timing_adjust {

class trace_tee final : public tovelandrix::host::trace_sink {
public:
    void write(int a, int b, int c, const std::string& line) override;
    const std::vector<std::string>& lines() const { return lines_; }

private:
    std::vector<std::string> lines_;
};

}  // namespace timing_adjust

#endif
