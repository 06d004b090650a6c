// What the library computes when every probe reports exactly the true edge,
// rounded down to whole pixels as the facade's tenths and the library's
// division make it: the real library run against a scripted facade.
//
// Each call runs in an analysis session of its own over a scripted scanner.
#ifndef TOVELANDRIX_HOST_SYNTH_EXPECTED_RESULTS_H
#define TOVELANDRIX_HOST_SYNTH_EXPECTED_RESULTS_H

#include <vector>

#include "analysis_outcome.h"
#include "edge_truth.h"
#include "onestep_sizes.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::host {

// The facade's answer for a window whose edge lies at edge_px: tenths of a
// pixel, rounded down.
unsigned int truth_tenths(double edge_px);

// The engine analysis (full_chart 1 or 0) and, on success, calc_engine_adjust,
// with the facade answering truth_tenths for windows with an edge and "no
// edge" for every other window.
engine_outcome expected_engine(const std::vector<window_truth>& truths, unsigned char full_chart);

// The DP analysis of one chart, with destination set by the caller.
chart_outcome expected_dp_analysis(const std::vector<window_truth>& truths, unsigned int destination);

// calc_dp_adjust on two analysed records with the given step sizes.
_utl_lib_adjust_dp_result expected_dp_adjust(const _utl_lib_adjust_edge_info& reference,
                                             const _utl_lib_adjust_edge_info& target, const onestep_sizes& steps);

}  // namespace tovelandrix::host

#endif
