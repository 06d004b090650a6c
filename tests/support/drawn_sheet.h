// A plain sheet drawn on a dark bed as any quadrilateral: a flat sheet is a
// rectangle, a photographed one a trapezoid (its far side shorter), a curled
// one has a bowed side. Edges are antialiased (each pixel holds the share of
// it the sheet covers), as a scanner's optics would give them.
#ifndef TESTS_SUPPORT_DRAWN_SHEET_H
#define TESTS_SUPPORT_DRAWN_SHEET_H

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "gray_image.h"

namespace testing_support {

struct drawn_point {
    double x = 0;
    double y = 0;
};

struct drawn_sheet {
    int width = 0;
    int height = 0;
    // Top left, top right, bottom right, bottom left, in image pixels; the
    // quadrilateral must be convex.
    std::array<drawn_point, 4> corners;
    // The left side bowed outwards by this many pixels at its middle (a
    // parabola through its ends).
    double left_bow_px = 0;
    int sheet_level = 235;
    int bed_level = 40;
};

// The sheet, edges covered by 8 sub-rows a row and exact shares along them.
inline std::shared_ptr<tovelandrix::host::gray_image> draw_sheet(const drawn_sheet& d) {
    std::vector<double> cover(static_cast<std::size_t>(d.width) * d.height, 0.0);
    constexpr int sub = 8;
    const auto& c = d.corners;
    const double top_y = std::min(c[0].y, c[1].y), bottom_y = std::max(c[2].y, c[3].y);
    for (int y = 0; y < d.height; ++y) {
        for (int s = 0; s < sub; ++s) {
            const double sy = y + (s + 0.5) / sub;
            // Where the sub-row crosses the four sides.
            double left = 1e300, right = -1e300;
            for (int i = 0; i < 4; ++i) {
                const drawn_point a = c[static_cast<std::size_t>(i)], b = c[static_cast<std::size_t>((i + 1) % 4)];
                if ((sy < a.y && sy < b.y) || (sy > a.y && sy > b.y) || a.y == b.y) continue;
                double x = a.x + (sy - a.y) / (b.y - a.y) * (b.x - a.x);
                if (i == 3 && d.left_bow_px != 0) {
                    const double t = (sy - c[0].y) / (c[3].y - c[0].y);
                    x -= d.left_bow_px * 4 * t * (1 - t);
                }
                left = std::min(left, x), right = std::max(right, x);
            }
            if (sy < top_y || sy > bottom_y || left >= right) continue;
            const double l = std::clamp(left, 0.0, double(d.width)), r = std::clamp(right, 0.0, double(d.width));
            double* row = cover.data() + static_cast<std::size_t>(y) * d.width;
            for (int x = static_cast<int>(l); x < d.width && x < r; ++x) {
                row[x] += (std::min(r, x + 1.0) - std::max(l, double(x))) / sub;
            }
        }
    }
    std::vector<std::uint8_t> px(cover.size());
    for (std::size_t i = 0; i < cover.size(); ++i) {
        px[i] = static_cast<std::uint8_t>(std::lround(d.bed_level + (d.sheet_level - d.bed_level) * cover[i]));
    }
    return tovelandrix::host::gray_image::from_pixels(d.width, d.height, std::move(px));
}

// A sheet w x h pixels with its top-left corner at (x0, y0), seen with its
// top side shorter than its bottom by `shrink` (a fraction: a camera nearer
// the bottom), or, with `across`, its right side shorter than its left.
inline drawn_sheet perspective_sheet(int width, int height, double x0, double y0, double w, double h, double shrink,
                                     bool across = false) {
    drawn_sheet d;
    d.width = width;
    d.height = height;
    if (!across) {
        const double in = w * shrink / 2;
        d.corners = {drawn_point{x0 + in, y0}, drawn_point{x0 + w - in, y0}, drawn_point{x0 + w, y0 + h},
                     drawn_point{x0, y0 + h}};
    } else {
        const double in = h * shrink / 2;
        d.corners = {drawn_point{x0, y0}, drawn_point{x0 + w, y0 + in}, drawn_point{x0 + w, y0 + h - in},
                     drawn_point{x0, y0 + h}};
    }
    return d;
}

}  // namespace testing_support

#endif
