/*
 * Gives display names for rectangle sides and lists a chart's mark rectangles in paper
 * millimetres, with the frame bands sized from the paper format's width and length.
 */
#include "chart_layout.h"

#include "paper_format.h"

namespace tovelandrix::host {

const char* side_name(rect_side side) {
    switch (side) {
        case rect_side::rear:
            return "rear";
        case rect_side::front:
            return "front";
        case rect_side::top:
            return "top";
        case rect_side::bottom:
            return "bottom";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

std::vector<chart_rect> chart_marks(chart_kind kind, paper p) {
    const paper_format& f = format_of(p);
    const double w = f.width_mm;
    const double l = f.length_mm;
    // Read as corner pairs, across then along, the four bands form a frame 10 mm wide set 10 mm in
    // from each edge, and their ends meet without overlapping.
    std::vector<chart_rect> marks{
        {"frame top band", 10.0, 10.0, w - 10.0, 20.0},
        {"frame bottom band", 10.0, l - 20.0, w - 10.0, l - 10.0},
        {"frame rear band", 10.0, 20.0, 20.0, l - 20.0},
        {"frame front band", w - 20.0, 20.0, w - 10.0, l - 20.0},
        {"orientation mark", w / 2.0, 55.0, w / 2.0 + 10.0, 80.0},
    };
    // Only DP charts add this bar, and its position along the sheet is fixed at 195 to 205 mm
    // whatever the paper.
    if (kind == chart_kind::dp) marks.push_back({"dp bar", 20.0, 195.0, w - 20.0, 205.0});
    return marks;
}

}  // namespace tovelandrix::host
