// A trace sink that counts lines instead of printing them, so that fuzzing
// does not flood the terminal and targets can check how many were written.
#ifndef TOVELANDRIX_FUZZ_QUIET_TRACE_H
#define TOVELANDRIX_FUZZ_QUIET_TRACE_H

#include <string>

#include "scanner_backend.h"

namespace tovelandrix::fuzz {

class counting_trace final : public host::trace_sink {
public:
    counting_trace() : guard_(*this) {}
    void write(int, int, int, const std::string&) override { ++lines; }
    int lines = 0;

private:
    host::scoped_trace_sink guard_;
};

}  // namespace tovelandrix::fuzz

#endif
