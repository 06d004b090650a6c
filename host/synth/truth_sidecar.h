// The truth sidecar of a synthesized scan, as JSON: every parameter, the exact
// edge of every probe window of both tables and both rows, and the library's
// results on those edges rounded down.
#ifndef TOVELANDRIX_HOST_SYNTH_TRUTH_SIDECAR_H
#define TOVELANDRIX_HOST_SYNTH_TRUTH_SIDECAR_H

#include <nlohmann/json.hpp>

#include "chart_params.h"
#include "expected_results.h"

namespace tovelandrix::host {

nlohmann::json params_json(const chart_params& params);

// The sidecar of one chart; the expected results run the library against a
// scripted facade (see expected_results.h: not while another thread uses the
// facade).
nlohmann::json truth_sidecar(const chart_params& params);

// A DP reference and target chart with the step sizes of the DP's
// adjustments: both sidecars and the expected calc_dp_adjust result (present
// when both analyses succeed).
nlohmann::json dp_pair_sidecar(const chart_params& reference, const chart_params& target, const onestep_sizes& steps);

}  // namespace tovelandrix::host

#endif
