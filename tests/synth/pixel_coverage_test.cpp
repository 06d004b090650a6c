// Exact area coverage: axis-aligned rectangles against the product of their
// overlaps, turned ones against the closed form of a straight edge crossing a
// pixel, and the total against the polygon's area.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "pixel_coverage.h"

namespace tovelandrix::host {
namespace {

double overlap(double a0, double a1, double p) { return std::max(0.0, std::min(a1, p + 1.0) - std::max(a0, p)); }

std::vector<float> row_of(const quad& q, int y, int x_begin, int x_end) {
    std::vector<float> acc(static_cast<std::size_t>(x_end - x_begin), 0.0f);
    add_row_coverage(q, y, x_begin, x_end, acc.data());
    return acc;
}

struct box {
    double x0, y0, x1, y1;
};

TEST(PixelCoverage, AxisAlignedRectangleIsTheProductOfItsOverlaps) {
    const box boxes[] = {{3.25, 2.5, 9.75, 7.125},   {0.0, 0.0, 4.0, 3.0},    {5.9, 1.01, 6.1, 1.99},
                         {2.0, 4.3, 12.0, 4.31},     {236.22047, 236.22047, 472.44094, 250.0}};
    for (const box& b : boxes) {
        const quad q{point{b.x0, b.y0}, point{b.x1, b.y0}, point{b.x1, b.y1}, point{b.x0, b.y1}};
        const int xa = static_cast<int>(b.x0) - 2, xb = static_cast<int>(b.x1) + 3;
        for (int y = static_cast<int>(b.y0) - 2; y < static_cast<int>(b.y1) + 3; ++y) {
            const std::vector<float> acc = row_of(q, y, xa, xb);
            for (int x = xa; x < xb; ++x) {
                const double want = overlap(b.x0, b.x1, x) * overlap(b.y0, b.y1, y);
                ASSERT_NEAR(acc[static_cast<std::size_t>(x - xa)], want, 1e-6) << "pixel " << x << "," << y;
            }
        }
    }
}

TEST(PixelCoverage, OrientationOfTheCornersDoesNotMatter) {
    const quad cw{point{1.3, 1.7}, point{8.2, 1.9}, point{8.0, 6.4}, point{1.1, 6.2}};
    const quad ccw{cw[3], cw[2], cw[1], cw[0]};
    for (int y = 0; y < 9; ++y) {
        const std::vector<float> a = row_of(cw, y, 0, 10), b = row_of(ccw, y, 0, 10);
        for (int x = 0; x < 10; ++x) EXPECT_FLOAT_EQ(a[x], b[x]);
    }
}

// A slightly turned band: along its long top edge every pixel the edge crosses
// from side to side is covered by (y + 1) - (the edge's height at the pixel's
// centre), exactly, since the edge is straight.
TEST(PixelCoverage, TurnedEdgeCoverageIsExactAlongTheEdge) {
    for (double angle : {0.003, -0.003, 0.03}) {
        const double c = std::cos(angle), s = std::sin(angle);
        const point origin{100.0, 50.37};
        auto at = [&](double u, double v) { return point{origin.x + u * c - v * s, origin.y + u * s + v * c}; };
        const quad q{at(0, 0), at(2000, 0), at(2000, 120), at(0, 120)};
        // Top edge: from at(0,0) towards at(2000,0); the band lies below it.
        auto edge_y = [&](double x) { return origin.y + (x - origin.x) * std::tan(angle); };
        int checked = 0;
        for (int x = 150; x < 1900; x += 7) {
            const double ya = edge_y(x), yb = edge_y(x + 1.0);
            const int y = static_cast<int>(std::floor(std::min(ya, yb)));
            if (std::floor(std::max(ya, yb)) != y) continue;  // crosses a pixel corner row: skip
            const std::vector<float> acc = row_of(q, y, x, x + 1);
            ASSERT_NEAR(acc[0], (y + 1.0) - edge_y(x + 0.5), 2e-6) << "angle " << angle << " x " << x;
            ++checked;
        }
        EXPECT_GT(checked, 100);
    }
}

TEST(PixelCoverage, TotalCoverageIsTheArea) {
    const double angle = 0.0027;
    const double c = std::cos(angle), s = std::sin(angle);
    const double w = 236.2, h = 4488.2;
    const point o{236.22, 472.44};
    const quad q{o, point{o.x + w * c, o.y + w * s}, point{o.x + w * c - h * s, o.y + w * s + h * c},
                 point{o.x - h * s, o.y + h * c}};
    double total = 0.0;
    for (int y = 460; y < 4980; ++y) {
        const std::vector<float> acc = row_of(q, y, 200, 500);
        for (float v : acc) total += v;
    }
    EXPECT_NEAR(total, w * h, 1e-3);
    EXPECT_NEAR(quad_area_in_box(q, 0.0, 0.0, 1000.0, 6000.0), w * h, 1e-6);
}

TEST(PixelCoverage, RowsOutsideTheQuadAndRangesBesideItAddNothing) {
    const quad q{point{10.5, 10.5}, point{20.5, 10.5}, point{20.5, 20.5}, point{10.5, 20.5}};
    for (int y : {0, 9, 21, 40}) {
        for (float v : row_of(q, y, 0, 40)) EXPECT_EQ(v, 0.0f);
    }
    for (float v : row_of(q, 15, 0, 10)) EXPECT_EQ(v, 0.0f);
    for (float v : row_of(q, 15, 21, 30)) EXPECT_EQ(v, 0.0f);
    // A range that starts inside the quad gets the same values as the whole row.
    const std::vector<float> whole = row_of(q, 10, 0, 30), part = row_of(q, 10, 15, 25);
    for (int x = 15; x < 25; ++x) EXPECT_EQ(part[x - 15], whole[x]);
}

}  // namespace
}  // namespace tovelandrix::host
