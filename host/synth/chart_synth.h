// host/synth renders chart scans with a known misalignment, states their
// truth and what the library gives on it, and draws the printable chart.
//
// The chart synthesizer: an engine or DP chart scanned at 600 dpi with a known
// misalignment, the exact truth beside it, and the printable chart.
//
// Units: millimetres on the sheet, 600-dpi pixels in the scan; u (image x)
// runs across the sheet from its rear edge, v (image y) along it from its
// leading edge. Sheets: 297 x 420 mm (destination 0, scan 7015 x 9921 px) and
// 11 x 17 in (destination 1, scan 6600 x 10200 px).
#ifndef TOVELANDRIX_HOST_SYNTH_CHART_SYNTH_H
#define TOVELANDRIX_HOST_SYNTH_CHART_SYNTH_H

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chart_params.h"
#include "expected_results.h"
#include "gray_image.h"
#include "image_writer.h"
#include "paper_format.h"
#include "printable_chart.h"
#include "raster.h"

namespace tovelandrix::host {

// The whole scan in the machine frame, the chart alone: params.office and
// params.defects aside (render_scan and render_scan_raster draw those).
// Throws invalid_chart_error on bad parameters.
std::shared_ptr<gray_image> render_chart(const chart_params& params);

// A scan of full size in which only the given regions are rendered (every
// other pixel holds the paper level); each rendered pixel equals the same
// pixel of render_chart. For tests and tools that look only at probe windows.
std::shared_ptr<gray_image> render_chart_regions(const chart_params& params, const std::vector<pixel_rect>& regions);

// The regions the probe windows of both tables and both rows look at.
std::vector<pixel_rect> probe_window_regions();

// The sidecar JSON: parameters, the exact edge of every probe window of both
// tables and both rows, and the library's results on those edges rounded
// down (engine analysis in both full_chart modes, DP analysis). Runs the
// library against a scripted facade: not while another thread uses it.
nlohmann::json make_truth(const chart_params& params);

// A DP reference and target on the same paper, with the DP's step sizes: both
// sidecars and the expected calc_dp_adjust result.
nlohmann::json make_dp_pair_truth(const chart_params& reference, const chart_params& target,
                                  const onestep_sizes& steps);

// The DP reference of a target: the same chart and scan without misalignment.
chart_params dp_reference_of(const chart_params& target);

// Writes JSON (indented) into out, which the caller commits.
void write_json(const nlohmann::json& json, output_file& out);

// Writes JSON (indented) to path on its own, through a temporary file renamed
// into place.
void write_json_file(const nlohmann::json& json, const std::string& path);

}  // namespace tovelandrix::host

#endif
