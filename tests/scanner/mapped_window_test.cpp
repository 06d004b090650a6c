// Windows mapped onto a placed sheet: sampled along the sheet's axes at
// 600-dpi steps, positions in the machine frame.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image_scanner.h"
#include "mapped_window.h"

namespace tovelandrix::testing {
namespace {

// 200 x 100 at 300 dpi: paper (230) left of x = 60, toner (30) from it.
std::vector<std::uint8_t> step_pixels() {
    std::vector<std::uint8_t> px(200 * 100);
    for (int y = 0; y < 100; ++y) {
        for (int x = 0; x < 200; ++x) px[static_cast<std::size_t>(y) * 200 + x] = x < 60 ? 230 : 30;
    }
    return px;
}

// The sheet's corner at (10, 5), 300 dpi: machine u lies at image x = 10 +
// u / 2, so the step at x = 60 is the machine edge u = 100. The profile's
// samples sit at x = 10.25 + k / 2, the two about the step at 59.75 and
// 60.25, symmetric about it: the crossing is at 60 exactly.
host::placement at_300dpi(int quarter_turns, int width, int height) {
    host::placement p;
    p.quarter_turns = quarter_turns;
    p.image_width = width;
    p.image_height = height;
    p.corner = {10, 5};
    p.scale = 0.5;
    return p;
}

TEST(MappedWindow, PositionComesBackInTheMachineFrame) {
    const auto upright = host::gray_image::from_pixels(200, 100, step_pixels());
    // The same scan written turned clockwise by 90 degrees (100 x 200):
    // file pixel (X, Y) is pixel (Y, 99 - X) of the upright one; the turn
    // of 270 brings it back.
    std::vector<std::uint8_t> turned(200 * 100);
    const std::vector<std::uint8_t> up = step_pixels();
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 100; ++x) turned[static_cast<std::size_t>(y) * 100 + x] = up[static_cast<std::size_t>(99 - x) * 200 + y];
    }
    const auto sideways = host::gray_image::from_pixels(100, 200, std::move(turned));
    const struct {
        const char* what;
        std::shared_ptr<host::gray_image> image;
        host::placement placed;
    } cases[] = {{"upright", upright, at_300dpi(0, 200, 100)}, {"written turned", sideways, at_300dpi(3, 100, 200)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const host::edge_result r =
            host::find_edge_in_mapped_window(*c.image, c.placed, host::pixel_rect{80, 20, 60, 8}, host::edge_search{0, 120, 10});
        ASSERT_EQ(r.code, 0u);
        EXPECT_NEAR(r.position, 100.0, 1e-9);
        EXPECT_EQ(r.pos_tenths, 1000u);
        EXPECT_NEAR(r.light, 230, 1e-9);
        EXPECT_NEAR(r.dark, 30, 1e-9);
        // Dark to light there is none; beyond the image there is nothing.
        EXPECT_EQ(host::find_edge_in_mapped_window(*c.image, c.placed, {80, 20, 60, 8}, {1, 120, 10}).code,
                  host::image_scanner_code_no_edge);
        EXPECT_EQ(host::find_edge_in_mapped_window(*c.image, c.placed, {1000, 20, 60, 8}, {0, 120, 10}).code,
                  host::image_scanner_code_outside_image);
        EXPECT_EQ(host::find_edge_in_mapped_window(*c.image, c.placed, {80, 20, 60, 8}, {6, 120, 10}).code,
                  host::image_scanner_code_bad_direction);
    }
}

TEST(MappedWindow, TheScannerMapsOnlyWithAPlacement) {
    host::image_scanner scanner;
    scanner.set_image(host::gray_image::from_pixels(200, 100, step_pixels()));
    DVC_SCN_CALIB_POSI_ATTR_ window{};
    window.start_x = 801;  // pixel 80
    window.start_y = 201;
    window.width = 60;
    window.height = 8;
    window.ctl[1] = 0;
    window.ctl[3] = 120;
    window.ctl[4] = 10;
    unsigned tenths = 0;
    // Unplaced, the step is at pixel 60, outside the window (80 .. 139).
    EXPECT_EQ(scanner.find_edge(window, &tenths), host::image_scanner_code_no_edge);
    scanner.set_placement(at_300dpi(0, 200, 100));
    EXPECT_EQ(scanner.find_edge(window, &tenths), 0u);
    EXPECT_EQ(tenths, 1000u);
    EXPECT_DOUBLE_EQ(scanner.records().back().position, 100.0);
    scanner.set_placement(host::identity_placement());
    window.start_x = 401;  // pixels 40 .. 99
    EXPECT_EQ(scanner.find_edge(window, &tenths), 0u);
    EXPECT_EQ(tenths, 600u);
}

}  // namespace
}  // namespace tovelandrix::testing
