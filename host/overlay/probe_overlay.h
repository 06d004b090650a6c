// A picture of what a chart analysis looked at and found: the scan, dimmed,
// with every probe window in its group's colour, the edge found in each
// window as a line across it, failed windows in red with a label saying why,
// and a legend beside the scan with the paper, the result code and the values.
#ifndef TOVELANDRIX_HOST_PROBE_OVERLAY_H
#define TOVELANDRIX_HOST_PROBE_OVERLAY_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gray_image.h"

namespace tovelandrix::host {

enum class overlay_window_state {
    found,       // the probe found its edge
    failed,      // the probe found no edge; the analysis stopped here
    rejected,    // the probe found an edge, but the analysis refused the group (spread)
    not_probed,  // a window of the chart that the analysis never reached
};

// One probe window in 600-dpi scan pixels.
struct overlay_window {
    std::string group;  // "DESTINATION", "SET_DIR", "H_REAR", "V_TOP", "H_FRONT", "V_BOTTOM"
    int entry = 0;      // probe table entry
    double x0 = 0, y0 = 0, width = 0, height = 0;
    int edge_dir = 0;   // 0 and 1: the edge is a main-scan (x) position, 2 and 3: sub-scan (y)
    overlay_window_state state = overlay_window_state::found;
    std::optional<double> edge_px;  // the edge found, in pixels along the window's search axis
    std::string label;              // why it failed or was rejected; drawn next to the window
};

struct overlay_scene {
    std::string title;                     // first line of the legend
    std::vector<std::string> legend_lines;  // paper, code, values: one line each
    std::vector<overlay_window> windows;
};

struct overlay_options {
    // Longest side of the drawn scan in picture pixels; the scan is reduced
    // by a whole factor to fit.
    int max_scan_side = 2000;
};

// The picture could not be drawn or written; the message names the file.
class overlay_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The colour of a probe group, components 0..1.
struct overlay_rgb {
    double r, g, b;
};
overlay_rgb group_colour(const std::string& group);

// Draws the scene over the scan and writes it as PNG to the open descriptor
// fd; name is the file named in messages.
void write_probe_overlay(const gray_image& scan, const overlay_scene& scene, int fd, const std::string& name,
                         const overlay_options& options = {});

// Releases the font caches that cairo and fontconfig keep for the life of
// the process, so that a leak checker sees a clean exit. Call at most once,
// when the process has nothing left to draw (no cairo object may be alive).
void release_drawing_caches();

}  // namespace tovelandrix::host

#endif
