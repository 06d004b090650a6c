/*
 * Finds, from geometry alone, where a probe window's edge lies along the window's centre line.
 * Each toner mark and the sheet outline are taken into their own frames by inverting the scene's
 * print and sheet maps. The centre line is then clipped against each rectangle, which gives entry
 * and exit positions and the sides they cross. The boundaries inside the window's span are sorted
 * and merged, and each piece between them is classed dark or light against the window's threshold.
 * The first transition of the window's kind whose far run is long enough becomes the edge.
 */
#include "edge_truth.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovelandrix::host {
namespace {

constexpr double same_point = 1e-9;  // pixels: boundaries closer than this coincide

// A crossing on the centre line. Its position is the line parameter, and that equals the image
// coordinate along the search axis because the origin is 0 there and the direction is a unit axis
// vector.
struct boundary {
    double position;
    std::string feature;
};

// The stretch of the line inside one rectangle, with the named boundaries where it enters and
// leaves.
struct interval {
    double begin, end;
    boundary first, last;
};

// Where the line P(t) lies inside the rectangle [u0, u1] x [v0, v1] of the
// space that inverse maps the image into.
bool interval_on_line(const affine_map& inverse, point origin, point direction, double u0, double v0, double u1,
                      double v1, const std::string& name, interval& out) {
    // The map is affine, so t keeps its meaning in the rectangle's frame, and enter and leave stay
    // image positions.
    const point q0 = inverse.apply(origin);
    const point d = inverse.apply_linear(direction);
    double enter = -std::numeric_limits<double>::infinity();
    double leave = std::numeric_limits<double>::infinity();
    rect_side enter_side = rect_side::rear;
    rect_side leave_side = rect_side::front;
    // Slab test on one axis: narrows [enter, leave] to the t range where that coordinate lies
    // within [lo, hi].
    auto limit = [&](double q, double dq, double lo, double hi, rect_side lo_side, rect_side hi_side) {
        // A line parallel to this slab either lies inside it, which sets no limit, or misses it,
        // which empties the interval by setting leave to minus infinity.
        if (std::fabs(dq) < 1e-15) {
            if (q < lo || q > hi) leave = -std::numeric_limits<double>::infinity();
            return;
        }
        double ta = (lo - q) / dq;
        double tb = (hi - q) / dq;
        rect_side sa = lo_side;
        rect_side sb = hi_side;
        // Running backwards, the line meets hi first. With q 5, dq -1 and bounds 0 and 10, ta is 5
        // and tb is -5; after the swap the line enters at -5 on hi_side and leaves at 5 on
        // lo_side.
        if (dq < 0) {
            std::swap(ta, tb);
            std::swap(sa, sb);
        }
        if (ta > enter) {
            enter = ta;
            enter_side = sa;
        }
        if (tb < leave) {
            leave = tb;
            leave_side = sb;
        }
    };
    limit(q0.x, d.x, u0, u1, rect_side::rear, rect_side::front);
    limit(q0.y, d.y, v0, v1, rect_side::top, rect_side::bottom);
    // The test is strict, so a line that only touches a corner or a side gives no interval.
    if (!(enter < leave)) return false;
    out.begin = enter;
    out.end = leave;
    out.first = {enter, name + ", " + side_name(enter_side) + " side"};
    out.last = {leave, name + ", " + side_name(leave_side) + " side"};
    return true;
}

}  // namespace

window_truth find_window_truth(const scene& sc, const probe_window& window) {
    window_truth truth;
    truth.window = window;
    const pixel_rect& r = window.pixels;
    const bool along_x = window.searches_x();
    // The window as the scanner sees it: clipped to the image.
    const double x0 = std::max(r.x, 0), x1 = std::min(r.x + r.width, sc.width);
    const double y0 = std::max(r.y, 0), y1 = std::min(r.y + r.height, sc.height);
    // A window lying wholly outside the image returns found false and no transitions.
    if (!(x0 < x1 && y0 < y1)) return truth;
    const double s0 = along_x ? x0 : y0;
    const double s1 = along_x ? x1 : y1;
    // Example: a window along x spanning 100 to 300 in x and 50 to 70 in y searches 100..300 on
    // the line y = 60.
    const double centre = along_x ? (y0 + y1) / 2.0 : (x0 + x1) / 2.0;
    const point origin = along_x ? point{0.0, centre} : point{centre, 0.0};
    const point direction = along_x ? point{1.0, 0.0} : point{0.0, 1.0};

    std::vector<interval> toner;
    // Marks are given in the print frame, so the line is mapped through the inverse of print_map.
    // The sheet uses the inverse of sheet_map and its size in millimetres.
    const affine_map from_image = sc.print_map.inverse();
    for (const chart_rect& m : sc.marks) {
        interval iv{};
        if (interval_on_line(from_image, origin, direction, m.u0, m.v0, m.u1, m.v1, m.name, iv)) toner.push_back(iv);
    }
    interval sheet{};
    const bool on_sheet = interval_on_line(sc.sheet_map.inverse(), origin, direction, 0.0, 0.0, sc.sheet_width_mm,
                                           sc.sheet_length_mm, "sheet", sheet);

    // Every boundary inside the span, then the level of each piece between them.
    std::vector<boundary> cuts;
    auto add_cut = [&](const boundary& b) {
        // Only boundaries strictly inside the span count. The span's own ends bound the pieces but
        // are never transitions.
        if (b.position > s0 && b.position < s1) cuts.push_back(b);
    };
    for (const interval& iv : toner) {
        add_cut(iv.first);
        add_cut(iv.last);
    }
    if (on_sheet) {
        add_cut(sheet.first);
        add_cut(sheet.last);
    }
    std::sort(cuts.begin(), cuts.end(), [](const boundary& a, const boundary& b) { return a.position < b.position; });
    std::vector<boundary> merged;  // coinciding boundaries become one, naming all
    for (const boundary& b : cuts) {
        // A boundary within same_point of the last kept one joins it, so two coinciding edges make
        // one cut whose feature names both.
        if (!merged.empty() && b.position - merged.back().position <= same_point) {
            merged.back().feature += " / " + b.feature;
        } else {
            merged.push_back(b);
        }
    }
    // Toner takes precedence over the sheet, and the sheet over the background. Only piece
    // midpoints are sampled, so no boundary is ever tested itself.
    auto dark_at = [&](double t) {
        bool in_toner = false;
        for (const interval& iv : toner) in_toner = in_toner || (t > iv.begin && t < iv.end);
        const bool in_sheet = on_sheet && t > sheet.begin && t < sheet.end;
        const double level = in_toner ? sc.toner : (in_sheet ? sc.paper_level : sc.background);
        return level < window.threshold;
    };
    // ends holds s0, each merged cut, then s1; piece i runs from ends[i] to ends[i + 1], and
    // merged[i - 1] is the cut at ends[i].
    std::vector<double> ends{s0};
    for (const boundary& b : merged) ends.push_back(b.position);
    ends.push_back(s1);
    bool dark = dark_at((ends[0] + ends[1]) / 2.0);
    for (std::size_t i = 1; i + 1 < ends.size(); ++i) {
        const bool next = dark_at((ends[i] + ends[i + 1]) / 2.0);
        // A transition is recorded only where darkness changes, so a cut between two pieces of the
        // same darkness (toner next to toner) is dropped.
        if (next != dark) truth.transitions.push_back({ends[i], next, merged[i - 1].feature});
        dark = next;
    }

    // With confirm 20 and transitions at 110 (to dark) and 125 (to light), the dark run after 110
    // is 15, so a to-dark window skips it.
    for (std::size_t i = 0; i < truth.transitions.size(); ++i) {
        const line_transition& t = truth.transitions[i];
        if (t.to_dark != window.to_dark()) continue;
        // The far run ends at the next transition or at the span end, and the near run begins at
        // the previous one or at the span start.
        const double far_end = i + 1 < truth.transitions.size() ? truth.transitions[i + 1].position : s1;
        if (far_end - t.position < window.confirm) continue;
        const double near_begin = i > 0 ? truth.transitions[i - 1].position : s0;
        truth.found = true;
        truth.edge_px = t.position;
        truth.feature = t.feature;
        truth.near_run_px = t.position - near_begin;
        truth.far_run_px = far_end - t.position;
        break;
    }
    return truth;
}

std::vector<window_truth> window_truths(const scene& sc, const std::vector<probe_window>& windows) {
    std::vector<window_truth> out;
    out.reserve(windows.size());
    // One truth per window, in the windows' order.
    for (const probe_window& w : windows) out.push_back(find_window_truth(sc, w));
    return out;
}

}  // namespace tovelandrix::host
