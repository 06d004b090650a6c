// The platform trace function, formatting with printf rules and handing the
// line to the sink installed on the calling thread.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "emw_gen_trc.h"
#include "scanner_backend.h"

namespace tovelandrix::host {
namespace {

// Fallback used whenever the calling thread has no sink installed; it drops the three integers.
class stderr_sink final : public trace_sink {
public:
    void write(int, int, int, const std::string& line) override {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    }
};

stderr_sink default_sink;
// Null means the default sink; being thread_local, installing a sink affects only the calling
// thread.
thread_local trace_sink* installed_sink = nullptr;

}  // namespace

trace_sink* set_trace_sink(trace_sink* sink) { return std::exchange(installed_sink, sink); }

}  // namespace tovelandrix::host

extern "C" int emwGENTrcPrintf(int a, int b, int c, const char* format, ...) {
    using namespace tovelandrix::host;
    if (format == nullptr) return -1;
    va_list args;
    va_start(args, format);
    va_list measure;
    // vsnprintf consumes a va_list, so measuring uses a copy and args stays fresh for the real
    // formatting pass.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) {
        va_end(args);
        return -1;
    }
    // One byte more for the terminator vsnprintf writes; the resize below drops it, so "ab\n"
    // gives a string and return value of length 3.
    std::string line(static_cast<std::size_t>(length) + 1, '\0');
    std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    line.resize(static_cast<std::size_t>(length));
    trace_sink* sink = installed_sink;
    (sink != nullptr ? *sink : static_cast<trace_sink&>(default_sink)).write(a, b, c, line);
    return length;
}
