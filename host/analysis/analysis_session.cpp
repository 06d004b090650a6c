/*
 * Runs the library's engine and DP analyses against a scanner backend that is installed for the
 * session's lifetime. Each analysis resets the trace and the probe log before its library call and
 * collects them afterwards. An outcome therefore holds only the lines and probes of its own call.
 */
#include "analysis_session.h"

#include <utility>

namespace tovelandrix::host {
namespace {

// The reduced engine analysis reads v_top[0..2], h_front[0] and h_rear[0],
// after the destination probe.
const std::vector<int> reduced_engine_entries = {0, 1, 6, 7, 8, 12};

std::vector<int> all_entries(probe_table table) {
    std::vector<int> out;
    for (int e = 0; e < table_entries(table); ++e) out.push_back(e);
    return out;
}

}  // namespace

void analysis_session::collector::write(int a, int b, int c, const std::string& line) {
    lines_.push_back(trace_line{a, b, c, line});
    if (echo_ != nullptr) echo_->write(a, b, c, line);
}

std::vector<trace_line> analysis_session::collector::take() { return std::exchange(lines_, {}); }

// Members are initialised in declaration order, so the collector exists before its address is
// installed as the trace sink. A backend that keeps no log leaves logging_ null, and its outcomes
// carry no probes.
analysis_session::analysis_session(scanner_backend& backend, trace_sink* echo)
    : logging_(dynamic_cast<logging_scanner*>(&backend)),
      trace_(echo),
      previous_backend_(set_scanner_backend(&backend)),
      previous_sink_(set_trace_sink(&trace_)) {}

analysis_session::~analysis_session() {
    // Restores the sink and backend in the reverse order of installation, so whatever was active
    // before the session is active again.
    set_trace_sink(previous_sink_);
    set_scanner_backend(previous_backend_);
}

void analysis_session::start_log(probe_table table) {
    // Drops lines written since the last collection so that they are not counted as this
    // analysis's.
    trace_.take();
    if (logging_ != nullptr) logging_->start_log(table);
}

void analysis_session::finish(chart_outcome& outcome) {
    if (logging_ != nullptr) outcome.probes = logging_->log();
    outcome.trace = trace_.take();
}

engine_outcome analysis_session::engine(bool full_chart) {
    engine_outcome out;
    out.table = probe_table::engine;
    out.full_chart = full_chart;
    out.planned_entries = full_chart ? all_entries(probe_table::engine) : reduced_engine_entries;
    start_log(out.table);
    utl_lib_adjust_engine_timing engine;
    out.code = engine.analyze_edge_info(&out.edge_info, full_chart ? 1 : 0);
    if (out.code == UTL_LIB_ADJUST_OK) {
        _utl_lib_adjust_engine_result result{};
        engine.calc_engine_adjust(out.edge_info, &result);
        out.result = result;
    }
    finish(out);
    return out;
}

chart_outcome analysis_session::dp(unsigned int destination) {
    chart_outcome out;
    out.table = probe_table::dp;
    // The library reads the paper from the record's destination, so it is set before the analysis
    // runs.
    out.edge_info.destination = destination;
    out.planned_entries = all_entries(probe_table::dp);
    start_log(out.table);
    out.code = utl_lib_adjust_dp_timing().analyze_edge_info(&out.edge_info);
    finish(out);
    return out;
}

void analysis_session::adjust_dp(dp_pair_outcome& pair) {
    if (pair.reference.code != UTL_LIB_ADJUST_OK || pair.target.code != UTL_LIB_ADJUST_OK) return;
    // Drops anything traced since the last collection, so adjust_trace holds only the adjustment's
    // lines.
    trace_.take();
    _utl_lib_adjust_dp_result result{};
    utl_lib_adjust_dp_timing().calc_dp_adjust(pair.reference.edge_info, pair.target.edge_info, &result, 1);
    pair.result = result;
    pair.adjust_trace = trace_.take();
}

}  // namespace tovelandrix::host
