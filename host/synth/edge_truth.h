// Where each probe window's edge truly lies: the exact continuous position of
// the transition the window is meant to find, on the window's centre line,
// from the scene's geometry alone (no pixels).
#ifndef TOVELANDRIX_HOST_SYNTH_EDGE_TRUTH_H
#define TOVELANDRIX_HOST_SYNTH_EDGE_TRUTH_H

#include <string>
#include <vector>

#include "probe_windows.h"
#include "scene.h"

namespace tovelandrix::host {

// A change between dark (gray below the window's threshold) and light along
// the centre line.
struct line_transition {
    double position;  // image pixels along the search axis
    bool to_dark;     // in the search direction
    std::string feature;  // the sheet or mark edge that makes it ("frame rear band, front side")
};

struct window_truth {
    probe_window window;
    std::vector<line_transition> transitions;  // inside the searched span, in search order
    bool found = false;
    double edge_px = 0.0;  // the edge: the first transition of the window's kind whose far side
                           // stays unchanged for at least the window's confirmation length
    std::string feature;
    double near_run_px = 0.0;  // unchanged run before the edge, back to the window start at most
    double far_run_px = 0.0;   // unchanged run after it, up to the window end at most
};

window_truth find_window_truth(const scene& sc, const probe_window& window);

// The truths of the given windows, in order.
std::vector<window_truth> window_truths(const scene& sc, const std::vector<probe_window>& windows);

}  // namespace tovelandrix::host

#endif
