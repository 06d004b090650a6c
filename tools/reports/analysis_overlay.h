// The overlay picture of one analysed chart.
#ifndef TIMING_ADJUST_ANALYSIS_OVERLAY_H
#define TIMING_ADJUST_ANALYSIS_OVERLAY_H

#include <string>
#include <vector>

#include "chart_analysis.h"
#include "output_file.h"
#include "overlay_scene.h"

namespace timing_adjust {

// The overlay is a PNG picture: whether name says so (its extension is .png
// in any case). A name that says otherwise is refused rather than given PNG
// bytes under it.
bool overlay_name_is_png(const std::string& name);

// Windows and legend of the analysis; extra_lines (the adjustment values)
// go at the end of the legend.
tovelandrix::host::overlay_scene analysis_scene(const chart_analysis& analysis, const std::string& title,
                                                const std::vector<std::string>& extra_lines);

// Draws the scene over the analysed scan into out (PNG), which the caller
// commits; a picture that cannot be written is a usage_failure.
void write_analysis_overlay(const chart_analysis& analysis, const tovelandrix::host::overlay_scene& scene,
                            tovelandrix::host::output_file& out);

// The reference and target overlays of a DP pair.
void write_dp_overlays(const dp_pair_analysis& pair, tovelandrix::host::output_file& reference_out,
                       tovelandrix::host::output_file& target_out);

}  // namespace timing_adjust

#endif
