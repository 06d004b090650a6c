// The overlay picture of one analysed chart.
#ifndef TIMING_ADJUST_ANALYSIS_OVERLAY_H
#define TIMING_ADJUST_ANALYSIS_OVERLAY_H

#include <string>
#include <vector>

#include "chart_analysis.h"
#include "probe_overlay.h"

namespace timing_adjust {

// Windows and legend of the analysis; extra_lines (the adjustment values)
// go at the end of the legend.
tovelandrix::host::overlay_scene analysis_scene(const chart_analysis& analysis, const std::string& title,
                                                const std::vector<std::string>& extra_lines);

// Draws the scene over the analysed scan into path (PNG); an unwritable path
// is a usage_failure.
void write_analysis_overlay(const chart_analysis& analysis, const tovelandrix::host::overlay_scene& scene,
                            const std::string& path);

// The reference and target overlays of a DP pair, into dir (created when
// missing) under the given file names.
void write_dp_overlays(const dp_pair_analysis& pair, const std::string& dir, const std::string& reference_name,
                       const std::string& target_name);

}  // namespace timing_adjust

#endif
