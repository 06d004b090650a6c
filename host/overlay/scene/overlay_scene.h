// What an overlay picture shows: every probe window of an analysis with its
// state and the edge it found, and the legend beside the scan. Describing a
// picture needs only these types; drawing it needs the overlay library.
#ifndef TOVELANDRIX_HOST_OVERLAY_SCENE_H
#define TOVELANDRIX_HOST_OVERLAY_SCENE_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "placement.h"
#include "probe_windows.h"

namespace tovelandrix::host {

enum class overlay_window_state {
    found,       // the probe found its edge
    failed,      // the probe found no edge; the analysis stopped here
    rejected,    // the probe found an edge, but the analysis refused the group (spread)
    not_probed,  // a window of the chart that the analysis never reached
};

// One probe window in machine-frame pixels (600 dpi).
struct overlay_window {
    std::optional<probe_group> group;  // none for a window in no row of the probe table
    int entry = 0;                     // probe table entry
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
    // Where the machine frame lies on the scan: each window is drawn where
    // it was sampled, mapped through it. The identity for a scan that is
    // the machine frame.
    placement placed = identity_placement();
    // The sheet found on a scan of a bed: its corners in the scan's pixels,
    // top left, top right, bottom right, bottom left as the sheet lies;
    // drawn as its outline. Empty when the scan was taken as the machine
    // frame.
    std::vector<plane_point> sheet_outline;
};

// The picture could not be drawn or written; the message names the file.
class overlay_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tovelandrix::host

#endif
