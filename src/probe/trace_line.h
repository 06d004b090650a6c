// The one trace call of a failed analysis.
#ifndef TOVELANDRIX_SRC_PROBE_TRACE_LINE_H
#define TOVELANDRIX_SRC_PROBE_TRACE_LINE_H

#include "emw_gen_trc.h"

namespace tovelandrix::detail {

// Leading arguments of every trace line of the analyses.
constexpr int trace_module = 0x3002;
constexpr int trace_level = 0x102;
constexpr int trace_flags = 0;

}  // namespace tovelandrix::detail

#endif
