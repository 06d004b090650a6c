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

// One measured position against the place where the fit of every other
// position of the analysis puts it (print_check.h), in 600-dpi pixels of
// the machine's frame.
struct probe_fit {
    int entry = -1;
    probe_group group = probe_group::h_rear;
    std::string field;  // "h_rear[0]"
    double position = 0;
    // None when the other positions do not determine it (the reduced set's
    // h_rear[0] and h_front[0], a DP scan's).
    std::optional<double> expected;
    double departure() const { return expected ? position - *expected : 0.0; }
};

struct print_check {
    bool ran = false;  // the library answered 0 and the check was made
    double limit_px = 0;
    double near_px = 0;
    std::vector<probe_fit> fits;  // in entry order, each against all the others
    // The positions that do not fit, each against the positions that do,
    // the one to take out first first; empty when the check passed.
    std::vector<probe_fit> refused;
    // The position furthest from its expected place, or nullptr when no
    // position could be checked.
    const probe_fit* worst() const;
    // The largest departure in one group, its size; none when no position
    // of the group is determined by the others.
    std::optional<double> largest_departure(probe_group group) const;
    // The positions the others determine.
    std::size_t checked() const;
    bool failed() const;      // a position further off than the limit
    bool near_limit() const;  // none past the limit, one past three quarters of it
};

// A window looked at again because its edge did not fit the others: the
// edge first found, and the window's other edge, which fitted and was used.
struct second_look {
    int entry = -1;
    std::string field;
    double first = 0;
    double used = 0;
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
    // Whether the positions fit one rigid print, and the windows whose
    // other edge was used to make them fit.
    print_check check;
    std::vector<second_look> second_looks;
    // How many of the DP chart's bar windows (those of its bottom positions,
    // which look for the top edge of the bar the DP chart prints across the
    // sheet and the engine chart does not) found an edge on this scan, in
    // the row of its paper; -1 when they were not looked at.
    int dp_bar_edges = -1;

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
