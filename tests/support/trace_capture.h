// Collects the trace lines written through the platform trace function.
#ifndef TOVELANDRIX_TESTS_TRACE_CAPTURE_H
#define TOVELANDRIX_TESTS_TRACE_CAPTURE_H

#include <string>
#include <vector>

#include "scanner_backend.h"

namespace tovelandrix::testing {

struct trace_record {
    int a, b, c;
    std::string line;
};

class trace_capture final : public host::trace_sink {
public:
    trace_capture() : guard_(*this) {}
    void write(int a, int b, int c, const std::string& line) override { lines.push_back({a, b, c, line}); }
    std::vector<trace_record> lines;

private:
    host::scoped_trace_sink guard_;
};

}  // namespace tovelandrix::testing

#endif
