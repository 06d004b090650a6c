/*
 * Predicts the library's results by scripting a scanner with the truth edges and running a new
 * analysis session over it. Each entry point builds its own scripted scanner, so no scripted state
 * carries from one call to the next.
 */
#include "expected_results.h"

#include <cmath>

#include "analysis_session.h"
#include "scripted_scanner.h"

namespace tovelandrix::host {
namespace {

void script_truths(scripted_scanner& scanner, const std::vector<window_truth>& truths) {
    for (const window_truth& t : truths) {
        // Windows with no found edge get no scripted answer. Found edges are passed as 0 and the
        // edge in floored tenths.
        if (t.found) scanner.answer_window(t.window.attr, scripted_answer{0, truth_tenths(t.edge_px)});
    }
}

}  // namespace

unsigned int truth_tenths(double edge_px) {
    // Floors to tenths and clamps at zero: 123.47 px gives 1234, and -0.3 px floors to -3, which
    // becomes 0.
    const double tenths = std::floor(edge_px * 10.0);
    return tenths <= 0.0 ? 0u : static_cast<unsigned int>(tenths);
}

engine_outcome expected_engine(const std::vector<window_truth>& truths, unsigned char full_chart) {
    scripted_scanner scanner;
    script_truths(scanner, truths);
    // Any non-zero full_chart counts as true.
    return analysis_session(scanner).engine(full_chart != 0);
}

chart_outcome expected_dp_analysis(const std::vector<window_truth>& truths, unsigned int destination) {
    scripted_scanner scanner;
    script_truths(scanner, truths);
    return analysis_session(scanner).dp(destination);
}

_utl_lib_adjust_dp_result expected_dp_adjust(const _utl_lib_adjust_edge_info& reference,
                                             const _utl_lib_adjust_edge_info& target, const onestep_sizes& steps) {
    scripted_scanner scanner;
    // Only the step sizes are scripted here; both edge records come from the caller.
    scanner.set_onestep(steps.sub_scale_step, steps.timing_step, steps.center_step);
    dp_pair_outcome pair;
    pair.reference.edge_info = reference;
    pair.target.edge_info = target;
    analysis_session(scanner).adjust_dp(pair);
    // The outcome of adjust_dp is read from pair.result and returned by value.
    return *pair.result;
}

}  // namespace tovelandrix::host
