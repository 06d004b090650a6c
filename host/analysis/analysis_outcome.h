// What one analysis of a chart gave: the library's code, record and result,
// every probe the scanner answered, and the lines the library traced.
#ifndef TOVELANDRIX_HOST_ANALYSIS_OUTCOME_H
#define TOVELANDRIX_HOST_ANALYSIS_OUTCOME_H

#include <optional>
#include <string>
#include <vector>

#include "onestep_sizes.h"
#include "probe_log.h"
#include "probe_windows.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::host {

// One call of the trace function: its three leading integers and the
// formatted line (printf rules, trailing line feed kept).
struct trace_line {
    int a = 0;
    int b = 0;
    int c = 0;
    std::string text;
};

struct chart_outcome {
    probe_table table = probe_table::engine;
    unsigned int code = 0;
    _utl_lib_adjust_edge_info edge_info{};
    // Every probe in the order the library asked, when the scanner keeps a
    // log (logging_scanner); empty otherwise.
    std::vector<probe_record> probes;
    std::vector<trace_line> trace;
    // The entries this analysis probes when nothing fails.
    std::vector<int> planned_entries;

    // The table row the library read: the record's destination, 0 or 1.
    int row() const;
    // The planned windows of that row that no probe reached.
    std::vector<probe_window> unprobed_windows() const;
    // The first probe that found no edge, or nullptr.
    const probe_record* failed_probe() const;
};

struct engine_outcome : chart_outcome {
    bool full_chart = true;
    std::optional<_utl_lib_adjust_engine_result> result;  // when code is 0
};

struct dp_pair_outcome {
    chart_outcome reference;
    chart_outcome target;
    onestep_sizes steps;
    std::optional<_utl_lib_adjust_dp_result> result;  // when both analyses answer 0
    std::vector<trace_line> adjust_trace;               // what the adjustment traced
};

// The trace lines' texts, in order.
std::vector<std::string> trace_texts(const std::vector<trace_line>& trace);

}  // namespace tovelandrix::host

#endif
