#include "expected_results.h"

#include <cmath>
#include <cstring>

#include "scanner_backend.h"
#include "scripted_scanner.h"

namespace tovelandrix::host {
namespace {

class trace_collector final : public trace_sink {
public:
    void write(int, int, int, const std::string& line) override { lines.push_back(line); }
    std::vector<std::string> lines;
};

void script_truths(scripted_scanner& scanner, const std::vector<window_truth>& truths) {
    for (const window_truth& t : truths) {
        if (t.found) scanner.answer_window(t.window.attr, scripted_answer{0, truth_tenths(t.edge_px)});
    }
}

}  // namespace

unsigned int truth_tenths(double edge_px) {
    const double tenths = std::floor(edge_px * 10.0);
    return tenths <= 0.0 ? 0u : static_cast<unsigned int>(tenths);
}

engine_outcome expected_engine(const std::vector<window_truth>& truths, unsigned char full_chart) {
    scripted_scanner scanner;
    script_truths(scanner, truths);
    trace_collector trace;
    scoped_scanner_backend backend_guard(scanner);
    scoped_trace_sink trace_guard(trace);
    engine_outcome out;
    std::memset(&out.info, 0, sizeof out.info);
    utl_lib_adjust_engine_timing engine;
    out.code = engine.analyze_edge_info(&out.info, full_chart);
    if (out.code == UTL_LIB_ADJUST_OK) {
        _utl_lib_adjust_engine_result result;
        std::memset(&result, 0, sizeof result);
        engine.calc_engine_adjust(out.info, &result);
        out.result = result;
    }
    out.trace = trace.lines;
    return out;
}

analysis_outcome expected_dp_analysis(const std::vector<window_truth>& truths, unsigned int destination) {
    scripted_scanner scanner;
    script_truths(scanner, truths);
    trace_collector trace;
    scoped_scanner_backend backend_guard(scanner);
    scoped_trace_sink trace_guard(trace);
    analysis_outcome out;
    std::memset(&out.info, 0, sizeof out.info);
    out.info.destination = destination;
    out.code = utl_lib_adjust_dp_timing().analyze_edge_info(&out.info);
    out.trace = trace.lines;
    return out;
}

_utl_lib_adjust_dp_result expected_dp_adjust(const _utl_lib_adjust_edge_info& reference,
                                             const _utl_lib_adjust_edge_info& target, const onestep_sizes& steps) {
    scripted_scanner scanner;
    scanner.set_onestep(steps.sub_scale_step, steps.timing_step, steps.center_step);
    scoped_scanner_backend backend_guard(scanner);
    _utl_lib_adjust_dp_result result;
    std::memset(&result, 0, sizeof result);
    utl_lib_adjust_dp_timing().calc_dp_adjust(reference, target, &result, 1);
    return result;
}

}  // namespace tovelandrix::host
