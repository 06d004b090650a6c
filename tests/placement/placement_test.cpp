// The mapping from the machine frame onto a scan: quarter turns as
// ImageMagick counts them, corner, angle and scale.
#include <gtest/gtest.h>

#include <cmath>

#include "line_fit.h"
#include "placement.h"

namespace tovelandrix::testing {
namespace {

using host::plane_point;

TEST(Placement, QuarterTurnsAreClockwise) {
    // A 40 x 10 image: its top-left corner goes to the top-right corner of
    // the 10 x 40 image turned by 90 degrees, to the bottom-right turned by
    // 180, to the bottom-left turned by 270.
    const struct {
        int degrees;
        plane_point turned;
    } cases[] = {{0, {0, 0}}, {90, {10, 0}}, {180, {40, 10}}, {270, {0, 40}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        const int turns = host::quarter_turns_of_degrees(c.degrees);
        const plane_point t = host::turned_of_image({0, 0}, turns, 40, 10);
        EXPECT_DOUBLE_EQ(t.x, c.turned.x);
        EXPECT_DOUBLE_EQ(t.y, c.turned.y);
        // Pixel (3, 2) of the file, by its centre: the turn by 90 puts it in
        // column 10 - 1 - 2 = 7, row 3.
        const plane_point back = host::image_of_turned(host::turned_of_image({3.5, 2.5}, turns, 40, 10), turns, 40, 10);
        EXPECT_NEAR(back.x, 3.5, 1e-12);
        EXPECT_NEAR(back.y, 2.5, 1e-12);
    }
    const plane_point p = host::turned_of_image({3.5, 2.5}, 1, 40, 10);
    EXPECT_DOUBLE_EQ(p.x, 7.5);
    EXPECT_DOUBLE_EQ(p.y, 3.5);
    EXPECT_EQ(host::quarter_turns_of_degrees(45), -1);
    EXPECT_EQ(host::quarter_turns_of_degrees(-90), -1);
}

TEST(Placement, MapsTheMachineFrameOntoTheSheet) {
    EXPECT_TRUE(host::identity_placement().is_identity());
    const plane_point same = host::identity_placement().image_of_machine({123.25, 456.5});
    EXPECT_DOUBLE_EQ(same.x, 123.25);
    EXPECT_DOUBLE_EQ(same.y, 456.5);

    // 300 dpi, corner at (71, 52), turned by 30 degrees: machine (200, 0) is
    // 100 scan pixels along (cos 30, sin 30) from the corner.
    host::placement p;
    p.corner = {71, 52};
    p.angle = std::acos(-1.0) / 6;
    p.scale = 0.5;
    p.image_width = 4000;
    p.image_height = 5000;
    EXPECT_FALSE(p.is_identity());
    const plane_point a = p.image_of_machine({200, 0});
    EXPECT_NEAR(a.x, 71 + 100 * std::sqrt(3.0) / 2, 1e-9);
    EXPECT_NEAR(a.y, 52 + 50, 1e-9);
    const plane_point b = p.image_of_machine({0, 200});
    EXPECT_NEAR(b.x, 71 - 50, 1e-9);
    EXPECT_NEAR(b.y, 52 + 100 * std::sqrt(3.0) / 2, 1e-9);
    const plane_point m = p.machine_of_image(a);
    EXPECT_NEAR(m.x, 200, 1e-9);
    EXPECT_NEAR(m.y, 0, 1e-9);
    EXPECT_NEAR(p.u_step().x, std::sqrt(3.0) / 4, 1e-12);
    EXPECT_NEAR(p.v_step().y, std::sqrt(3.0) / 4, 1e-12);

    // The same sheet in a file written turned by 90 degrees, analysed with
    // the turn of 270 that undoes it: the file is 5000 wide, 4000 high, and
    // turned-image point (x, y) is file point (5000 - y, x).
    host::placement turned = p;
    turned.quarter_turns = 3;
    turned.image_width = 5000;
    turned.image_height = 4000;
    const plane_point f = turned.image_of_machine({200, 0});
    EXPECT_NEAR(f.x, 5000 - a.y, 1e-9);
    EXPECT_NEAR(f.y, a.x, 1e-9);
    const plane_point fm = turned.machine_of_image(f);
    EXPECT_NEAR(fm.x, 200, 1e-9);
    EXPECT_NEAR(fm.y, 0, 1e-9);
}

TEST(LineFit, KeepsToTheLineOfMostPoints) {
    // x = 0.01 y + 70.3 along 200 rows; a quarter of the points thrown off
    // (a torn corner at the start, dust in the middle) and the rest noisy
    // by a little.
    std::vector<host::edge_sample> samples;
    for (int i = 0; i < 200; ++i) {
        const double y = 10.0 + 50.0 * i;
        double x = 0.01 * y + 70.3 + ((i % 3) - 1) * 0.05;
        if (i < 30) x += 40 - i;           // torn: up to 40 px inside
        if (i % 10 == 5) x -= 15 + i % 7;  // specks before the edge
        samples.push_back({y, x});
    }
    const host::line_fit fit = host::fit_line(samples, 12);
    ASSERT_TRUE(fit.fitted);
    EXPECT_NEAR(fit.slope, 0.01, 2e-5);
    EXPECT_NEAR(fit.offset, 70.3, 0.05);
    EXPECT_GE(fit.kept, 140);
    EXPECT_LE(fit.kept, 155);
    EXPECT_LT(fit.rms, 0.06);

    EXPECT_FALSE(host::fit_line(std::vector<host::edge_sample>(samples.begin(), samples.begin() + 11), 12).fitted);
}

}  // namespace
}  // namespace tovelandrix::testing
