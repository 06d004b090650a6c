// Where the command's trace lines go as the library writes them: standard
// error, unchanged. The analysis session keeps them too, for the JSON.
#ifndef TIMING_ADJUST_STDERR_TRACE_H
#define TIMING_ADJUST_STDERR_TRACE_H

#include <string>

#include "scanner_backend.h"

namespace timing_adjust {

class stderr_trace final : public tovelandrix::host::trace_sink {
public:
    void write(int a, int b, int c, const std::string& line) override;
};

}  // namespace timing_adjust

#endif
