// The one trace call of a failed analysis.
#ifndef TOVELANDRIX_SRC_PROBE_TRACE_LINE_H
#define TOVELANDRIX_SRC_PROBE_TRACE_LINE_H

#include "emw_gen_trc.h"

namespace tovelandrix::detail {

// Leading arguments of every trace line of the analyses.
constexpr int trace_module = 0x3002;
constexpr int trace_level = 0x102;
constexpr int trace_flags = 0;

// The line itself is the format. Failure lines come from the analyses' own
// constant tables and contain no conversions; the spread lines carry two ints.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-security"
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
inline void trace_failure(const char* line) { emwGENTrcPrintf(trace_module, trace_level, trace_flags, line); }

inline void trace_spread(const char* format, int largest, int smallest) {
    emwGENTrcPrintf(trace_module, trace_level, trace_flags, format, largest, smallest);
}
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace tovelandrix::detail

#endif
