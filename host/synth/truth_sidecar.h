// The truth sidecar of a synthesized scan, as JSON: every parameter (and the
// scan's defects, when it has any), the exact edge of every probe window of
// both tables and both rows, and the library's results on those edges
// rounded down.
#ifndef TOVELANDRIX_HOST_SYNTH_TRUTH_SIDECAR_H
#define TOVELANDRIX_HOST_SYNTH_TRUTH_SIDECAR_H

#include <nlohmann/json.hpp>

#include "chart_params.h"
#include "expected_results.h"

namespace tovelandrix::host {

// The parameters; with "defects" (scan_defects.h's defects_json) when the
// scan has any.
nlohmann::json params_json(const chart_params& params);

// What the library gives on the true edges of one chart: both engine
// analyses and the DP analysis on the chart's paper.
struct chart_expectation {
    engine_outcome engine_full_chart;
    engine_outcome engine_reduced;
    chart_outcome dp;
};

// A chart's sidecar and the outcomes it states.
// NOLINTNEXTLINE(bugprone-exception-escape): a plain aggregate; clang-tidy misreads the json member
struct chart_truth {
    nlohmann::json json;
    chart_expectation expected;
};
chart_truth chart_truth_of(const chart_params& params);

// A DP pair's sidecar and the outcome it states: both DP analyses and, when
// both answer 0, the adjustment.
// NOLINTNEXTLINE(bugprone-exception-escape): a plain aggregate; clang-tidy misreads the json member
struct dp_pair_truth {
    nlohmann::json json;
    dp_pair_outcome expected;
};
dp_pair_truth dp_pair_truth_of(const chart_params& reference, const chart_params& target, const onestep_sizes& steps);

// The sidecar of one chart; the expected results run the library against a
// scripted facade.
nlohmann::json truth_sidecar(const chart_params& params);

// A DP reference and target chart with the step sizes of the DP's
// adjustments: both sidecars and the expected calc_dp_adjust result (present
// when both analyses succeed).
nlohmann::json dp_pair_sidecar(const chart_params& reference, const chart_params& target, const onestep_sizes& steps);

}  // namespace tovelandrix::host

#endif
