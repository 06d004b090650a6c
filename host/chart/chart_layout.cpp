/*
 * Describes the chart's printed marks in millimetres and finds, in pixels, where a probe window's
 * middle line should meet a toner edge. The paper comes from the window's row, the marks from that
 * paper and the chart kind. The toner along the line is merged, and the first edge inside the
 * window is returned with the side its toner lies on.
 */
#include "chart_layout.h"

#include <algorithm>
#include <utility>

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
    return "?";
}

std::vector<chart_rect> chart_marks(chart_kind kind, paper p) {
    const paper_format& f = format_of(p);
    const double w = f.width_mm;
    const double l = f.length_mm;
    // Each rectangle is a name followed by x0, y0, x1, y1 in mm. The frame bands are 10 mm wide
    // and set 10 mm in from each edge, and the side bands run between the top and bottom bands.
    std::vector<chart_rect> marks{
        {"frame top band", 10.0, 10.0, w - 10.0, 20.0},
        {"frame bottom band", 10.0, l - 20.0, w - 10.0, l - 10.0},
        {"frame rear band", 10.0, 20.0, 20.0, l - 20.0},
        {"frame front band", w - 20.0, 20.0, w - 10.0, l - 20.0},
        {"orientation mark", w / 2.0, 55.0, w / 2.0 + 10.0, 80.0},
    };
    if (kind == chart_kind::dp) marks.push_back({"dp bar", 20.0, 195.0, w - 20.0, 205.0});
    return marks;
}

std::optional<nominal_edge> nominal_edge_of(chart_kind kind, const probe_window& window) {
    if (window.group == probe_group::set_direction || (window.row != 0 && window.row != 1)) return std::nullopt;
    const paper p = window.row == 0 ? paper::a3 : paper::ledger_11x17;
    const bool along_x = window.searches_x();
    const pixel_rect& w = window.pixels;
    const double across = along_x ? w.y + w.height / 2.0 : w.x + w.width / 2.0;
    const double begin = along_x ? w.x : w.y;
    const double end = begin + (along_x ? w.width : w.height);
    // The toner along the middle line, as intervals merged where marks meet.
    std::vector<std::pair<double, double>> toner;
    for (const chart_rect& m : chart_marks(kind, p)) {
        const double lo_across = (along_x ? m.v0 : m.u0) * px_per_mm, hi_across = (along_x ? m.v1 : m.u1) * px_per_mm;
        // Bounds are inclusive, so a line lying on the border between two marks counts both of
        // them.
        if (across < lo_across || across > hi_across) continue;
        toner.emplace_back((along_x ? m.u0 : m.v0) * px_per_mm, (along_x ? m.u1 : m.v1) * px_per_mm);
    }
    std::sort(toner.begin(), toner.end());
    std::vector<std::pair<double, double>> merged;
    // Touching intervals merge. A y-search at x = 15 mm crosses the top band (10–20), the rear
    // band (20 to l−20) and the bottom band (l−20 to l−10), which become one interval from 10 to
    // l−10, so the joins inside the frame yield no edge.
    for (const auto& t : toner) {
        if (!merged.empty() && t.first <= merged.back().second + 1e-9) {
            merged.back().second = std::max(merged.back().second, t.second);
        } else {
            merged.push_back(t);
        }
    }
    // The finder needs paper (or toner) before the edge: an edge at the
    // window's first pixel is none it can find.
    for (const auto& t : merged) {
        // A search towards dark meets the start of the toner, marked −1; any other search meets
        // its end, marked +1. The lowest such edge strictly inside the window is returned.
        const double at = window.to_dark() ? t.first : t.second;
        if (at <= begin || at >= end) continue;
        return nominal_edge{at, across, window.to_dark() ? -1 : +1};
    }
    return std::nullopt;
}

}  // namespace tovelandrix::host
