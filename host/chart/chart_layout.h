// The black marks of the engine and DP charts, in millimetres on the sheet:
// u across from the rear edge, v along from the leading edge.
#ifndef TOVELANDRIX_HOST_CHART_CHART_LAYOUT_H
#define TOVELANDRIX_HOST_CHART_CHART_LAYOUT_H

#include <optional>
#include <string>
#include <vector>

#include "chart_terms.h"
#include "probe_windows.h"

namespace tovelandrix::host {

// An axis-aligned black rectangle u0 <= u <= u1, v0 <= v <= v1.
struct chart_rect {
    std::string name;
    double u0, v0, u1, v1;
};

// Which side of a rectangle an edge belongs to.
enum class rect_side { rear, front, top, bottom };  // u0, u1, v0, v1
const char* side_name(rect_side side);

// The marks of a chart, disjoint (neighbours may share an edge):
// - the frame, a ring 10 mm wide whose outer edge lies 10 mm inside the sheet
//   edges, as four bands (top and bottom run the full width of the ring);
// - the orientation mark, u from W/2 to W/2 + 10, v from 55 to 80, which only
//   the correctly laid chart shows to the set-direction window;
// - on the DP chart, the bar u from 20 to W - 20, v from 195 to 205, whose top
//   edge the DP bottom windows of both papers look at.
std::vector<chart_rect> chart_marks(chart_kind kind, paper p);

// The edge of the marks that a probe window is made to find, as the chart
// lies in the machine's frame when nothing is misplaced (600-dpi pixels):
// along the window's middle line, the first change between paper and toner
// in the window's search direction and polarity that lies inside it.
struct nominal_edge {
    double position = 0;  // along the search axis
    double across = 0;    // where the middle line crosses it, on the other axis
    // +1 when the toner lies before the edge along the search axis, -1 after:
    // the way toner spread (or a scanner's threshold) moves the edge is
    // +spread times this.
    int toner_before = 0;
};
// None for the set-direction windows (they find the orientation mark,
// whose edge is no position) and for a window holding no such edge.
std::optional<nominal_edge> nominal_edge_of(chart_kind kind, const probe_window& window);

}  // namespace tovelandrix::host

#endif
