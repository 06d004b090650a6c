// A PDF report of a chart analysis that a person can check at a glance: a
// summary page, the overview picture of each scan, and every probe window
// enlarged with its pixels, its profile and the edge found in it.
//
// The report is plain data filled by the caller; drawing it needs only cairo.
#ifndef TOVELANDRIX_HOST_ANALYSIS_REPORT_H
#define TOVELANDRIX_HOST_ANALYSIS_REPORT_H

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gray_image.h"
#include "overlay_scene.h"

namespace tovelandrix::host {

// Lines under a heading; mono lines keep their spacing (tables of values).
struct report_section {
    std::string heading;
    std::vector<std::string> lines;
    bool mono = false;
    bool alert = false;  // drawn in red: what failed and what to check
};

// One overview page: the overlay picture of a scan.
struct report_overview {
    std::string heading;
    std::shared_ptr<const gray_image> scan;
    overlay_scene scene;
};

// One probe window, enlarged.
struct report_window {
    std::string title;               // "H_REAR, entry 1"
    std::vector<std::string> lines;  // direction, position, code, ...
    overlay_window_state state = overlay_window_state::found;
    bool along_x = true;  // the search axis: x (edge directions 0 and 1) or y
    // The pixels of the window that lie in the scan, row after row; empty
    // when none does.
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    // The mean over the other axis, sample k at (x0 or y0) + k + 0.5.
    std::vector<double> profile;
    double threshold = 0;
    std::optional<double> dark, light;  // levels on either side of the edge
    std::optional<int> confirm_first;   // first sample of the confirmation run
    int confirm_run = 0;                // its length in samples
    std::optional<double> edge;         // found, absolute pixels along the search axis
    std::optional<double> truth;        // the true edge, likewise
};

struct analysis_report {
    std::string title;
    std::vector<report_section> summary;
    std::vector<report_overview> overviews;
    std::vector<report_window> windows;
};

// Colours a reader of the rendered report can find: pure, and used for
// nothing else.
constexpr double report_edge_rgb[3] = {1.0, 0.0, 1.0};   // the found edge, magenta
constexpr double report_truth_rgb[3] = {0.0, 1.0, 1.0};  // the true edge, cyan
constexpr double report_frame_rgb[3] = {0.0, 0.0, 1.0};  // the frame around a window's pixels, centred on its bounds

// Writes the report as PDF to the open descriptor (which stays open); throws
// overlay_error when it cannot be drawn or written.
void write_analysis_report(const analysis_report& report, int fd);

}  // namespace tovelandrix::host

#endif
