// Edge finding in one window: directions, clipping, confirmation, levels.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image_pixels.h"
#include "edge_finder.h"
#include "image_scanner.h"
#include "rect_drawing.h"

namespace tovelandrix::testing {
namespace {

using host::edge_result;
using host::edge_search;
using host::find_edge_in_window;
using host::gray_image;
using host::pixel_rect;

constexpr double paper = 230;
constexpr double toner = 30;

std::shared_ptr<const gray_image> image_of(int width, int height, const std::vector<toner_rect>& rects,
                                           double paper_level = paper, double toner_level = toner) {
    return draw_rects(width, height, paper_level, toner_level, rects);
}

// A dark band x in [100, 150) over the upper half, and a dark band
// y in [280, 330) over the right half.
std::shared_ptr<const gray_image> two_bands() {
    return image_of(400, 400, {{100, 0, 150, 200}, {200, 280, 400, 330}});
}

TEST(WindowPixels, FacadeStartsAreTenthsPlusOne) {
    const struct {
        unsigned start;
        std::int64_t pixel;
    } cases[] = {{1, 0}, {10, 0}, {11, 1}, {0, -1}, {59061, 5906}, {59070, 5906}, {59071, 5907}, {4294967295u, 429496729}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        DVC_SCN_CALIB_POSI_ATTR_ window{};
        window.start_x = c.start;
        window.start_y = c.start;
        window.width = 472;
        window.height = 8;
        const pixel_rect pixels = host::window_pixels(window);
        EXPECT_EQ(pixels.x, c.pixel);
        EXPECT_EQ(pixels.y, c.pixel);
        EXPECT_EQ(pixels.width, 472);
        EXPECT_EQ(pixels.height, 8);
    }
}

// The largest sizes the facade takes still reach past the image, which is
// examined to its edge as with any window reaching past it.
TEST(WindowPixels, TheLargestSizesReachPastTheImage) {
    DVC_SCN_CALIB_POSI_ATTR_ window{};
    window.start_x = 601;  // pixel 60
    window.start_y = 201;  // pixel 20
    window.width = 4294967295u;
    window.height = 16;
    const host::pixel_rect pixels = host::window_pixels(window);
    EXPECT_EQ(pixels.x, 60);
    EXPECT_EQ(std::int64_t{pixels.x} + pixels.width, std::int64_t{2147483647});
    const edge_result r = find_edge_in_window(*two_bands(), pixels, edge_search{0, 120, 10});
    EXPECT_EQ(r.code, 0u);
    EXPECT_EQ(r.pos_tenths, 1000u);
    EXPECT_EQ(r.width, 340);
    window.start_x = 4294967295u;  // pixel 429496729
    window.height = 4294967295u;
    const host::pixel_rect far = host::window_pixels(window);
    EXPECT_EQ(far.x, 429496729);
    EXPECT_EQ(std::int64_t{far.x} + far.width, std::int64_t{2147483647});
    EXPECT_EQ(std::int64_t{far.y} + far.height, std::int64_t{2147483647});
}

TEST(EdgeFinder, EachDirectionFindsItsOwnTransition) {
    const auto image = two_bands();
    const struct {
        unsigned direction;
        pixel_rect window;
        unsigned tenths;
    } cases[] = {
        {0, {60, 20, 200, 16}, 1000},   // light to dark towards larger x
        {1, {60, 20, 200, 16}, 1500},   // dark to light towards larger x
        {2, {250, 240, 16, 150}, 2800}, // light to dark towards larger y
        {3, {250, 240, 16, 150}, 3300}, // dark to light towards larger y
        {1, {120, 20, 100, 16}, 1500},  // a window that starts in the dark
        {3, {250, 300, 16, 80}, 3300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.direction) + " from " + std::to_string(c.window.x));
        const edge_result r = find_edge_in_window(*image, c.window, edge_search{c.direction, 120, 10});
        ASSERT_EQ(r.code, 0u);
        EXPECT_EQ(r.pos_tenths, c.tenths);
        EXPECT_DOUBLE_EQ(r.position, c.tenths / 10.0);
        EXPECT_NEAR(r.dark, toner, 1e-9);
        EXPECT_NEAR(r.light, paper, 1e-9);
    }
}

TEST(EdgeFinder, NoTransitionOfTheAskedKindFindsNothing) {
    const auto image = two_bands();
    const struct {
        unsigned direction;
        pixel_rect window;
    } cases[] = {
        {1, {60, 20, 80, 16}},    // only light to dark inside
        {0, {120, 20, 100, 16}},  // only dark to light inside
        {0, {250, 240, 16, 150}}, // x search across a y band: flat profile
        {2, {160, 20, 30, 100}},  // all paper
        {3, {250, 240, 16, 60}},  // only light to dark inside
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("direction " + std::to_string(c.direction) + " from " + std::to_string(c.window.x));
        const edge_result r = find_edge_in_window(*image, c.window, edge_search{c.direction, 120, 10});
        EXPECT_EQ(r.code, host::image_scanner_code_no_edge);
        EXPECT_EQ(r.pos_tenths, 0u);
    }
}

TEST(EdgeFinder, PositionIsAbsoluteSubPixelAndRoundedDown) {
    // Edges at x = 100.5 and y = 57.25: the boundary pixel is part toner.
    const auto image = image_of(300, 200, {{100.5, 0, 300, 40}, {0, 57.25, 300, 200}});
    const edge_result x = find_edge_in_window(*image, {3, 5, 250, 30}, edge_search{0, 120, 40});
    ASSERT_EQ(x.code, 0u);
    EXPECT_DOUBLE_EQ(x.position, 100.5);
    EXPECT_EQ(x.pos_tenths, 1005u);
    // Along y the boundary pixel is three quarters toner; the interpolation
    // between the two straddling samples puts the crossing within a tenth.
    const edge_result y = find_edge_in_window(*image, {40, 45, 20, 100}, edge_search{2, 120, 40});
    ASSERT_EQ(y.code, 0u);
    EXPECT_NEAR(y.position, 57.25, 0.1);
    EXPECT_EQ(y.pos_tenths, static_cast<unsigned>(std::floor(y.position * 10)));
}

TEST(EdgeFinder, MidpointOfTheLevelsNotTheThresholdLocatesTheEdge) {
    // Toner 100, paper 250: the threshold 120 lies near the toner level, so
    // interpolating at 120 would put the edge 0.7 px too far; the midpoint
    // 175 puts it where it is.
    const auto image = image_of(300, 40, {{100.5, 0, 300, 40}}, 250, 100);
    const edge_result r = find_edge_in_window(*image, {20, 0, 200, 40}, edge_search{0, 120, 40});
    ASSERT_EQ(r.code, 0u);
    EXPECT_DOUBLE_EQ(r.position, 100.5);
    EXPECT_DOUBLE_EQ(r.dark, 100);
    EXPECT_DOUBLE_EQ(r.light, 250);
}

TEST(EdgeFinder, LevelsComeFromBeyondABlurredSlope) {
    // A slope of about 2 px sigma: the levels must be those of paper and
    // toner, not of samples on the slope.
    std::vector<std::uint8_t> pixels(300 * 8);
    for (int x = 0; x < 300; ++x) {
        const double dark_part = 0.5 * std::erfc(-(x + 0.5 - 150.0) / (2.0 * std::sqrt(2.0)));
        for (int y = 0; y < 8; ++y) pixels[y * 300 + x] = static_cast<std::uint8_t>(std::lround(240 - 230 * dark_part));
    }
    const auto image = gray_image::from_pixels(300, 8, pixels);
    const edge_result r = find_edge_in_window(*image, {50, 0, 200, 8}, edge_search{0, 120, 40});
    ASSERT_EQ(r.code, 0u);
    EXPECT_NEAR(r.dark, 10, 0.5);
    EXPECT_NEAR(r.light, 240, 0.5);
    EXPECT_NEAR(r.position, 150, 0.05);
}

TEST(EdgeFinder, ProfileIsTheMeanAcrossTheWindow) {
    // A dark speck in one of 32 rows before the edge, and a light one after
    // it: neither moves the mean across the threshold.
    const auto image = image_of(300, 32, {{60, 3, 64, 4}, {100, 0, 300, 32}});
    std::vector<std::uint8_t> pixels(300 * 32);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 300; ++x) pixels[y * 300 + x] = testing_support::pixel(*image, x, y);
    }
    pixels[20 * 300 + 130] = 255;
    const auto dusty = gray_image::from_pixels(300, 32, pixels);
    const edge_result r = find_edge_in_window(*dusty, {20, 0, 200, 32}, edge_search{0, 120, 40});
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(r.pos_tenths, 1000u);
    // The speck alone, in a window of one row, is a transition, but not one
    // that lasts.
    const edge_result one_row = find_edge_in_window(*dusty, {20, 3, 70, 1}, edge_search{0, 120, 3});
    ASSERT_EQ(one_row.code, 0u);
    EXPECT_EQ(one_row.pos_tenths, 600u);
}

TEST(EdgeFinder, ConfirmationRunPassesOverShorterMarks) {
    const struct {
        double line_width;
        unsigned run;
        unsigned tenths;
    } cases[] = {
        {5, 10, 1500}, {9, 10, 1500}, {10, 10, 600}, {39, 40, 1500}, {40, 40, 600}, {5, 5, 600}, {1, 1, 600},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line_width) + ", run " + std::to_string(c.run));
        const auto image = image_of(300, 16, {{60, 0, 60 + c.line_width, 16}, {150, 0, 300, 16}});
        const edge_result r = find_edge_in_window(*image, {40, 0, 260, 16}, edge_search{0, 120, c.run});
        ASSERT_EQ(r.code, 0u);
        EXPECT_EQ(r.pos_tenths, c.tenths);
    }
}

TEST(EdgeFinder, WindowMustHoldTheWholeRunPastTheEdge) {
    const auto image = image_of(300, 16, {{100, 0, 300, 16}});
    // Samples 100 .. 139 must all lie in the window.
    EXPECT_EQ(find_edge_in_window(*image, {40, 0, 99, 16}, edge_search{0, 120, 40}).code,
              host::image_scanner_code_no_edge);  // ends at 138
    const edge_result r = find_edge_in_window(*image, {40, 0, 100, 16}, edge_search{0, 120, 40});
    ASSERT_EQ(r.code, 0u);
    EXPECT_EQ(r.pos_tenths, 1000u);
}

TEST(EdgeFinder, ThresholdLevelItselfCountsAsLight) {
    for (const auto& [level, found] : {std::pair{120.0, false}, std::pair{119.0, true}}) {
        SCOPED_TRACE(level);
        const auto image = image_of(300, 8, {{100, 0, 300, 8}}, 230, level);
        EXPECT_EQ(find_edge_in_window(*image, {0, 0, 300, 8}, edge_search{0, 120, 10}).code == 0, found);
        EXPECT_EQ(find_edge_in_window(*image, {0, 0, 300, 8}, edge_search{0, 121, 10}).code, 0u);
    }
}

TEST(EdgeFinder, WindowsAreClippedToTheImage) {
    const auto image = two_bands();
    const struct {
        pixel_rect window;
        unsigned direction;
        unsigned code;
        unsigned tenths;
        int x0, y0, width, height;
    } cases[] = {
        {{-50, 20, 200, 16}, 0, 0, 1000, 0, 20, 150, 16},                 // begins left of the image
        {{60, -10, 200, 16}, 0, 0, 1000, 60, 0, 200, 6},                  // begins above it
        {{120, 150, 500, 30}, 1, 0, 1500, 120, 150, 280, 30},             // reaches past the right
        {{250, 240, 16, 1000}, 3, 0, 3300, 250, 240, 16, 160},            // reaches past the bottom
        {{390, 240, 100, 150}, 2, 0, 2800, 390, 240, 10, 150},            // mostly right of the image
        {{400, 20, 50, 16}, 0, host::image_scanner_code_outside_image, 0, 400, 20, 0, 0},
        {{-30, 20, 30, 16}, 0, host::image_scanner_code_outside_image, 0, -30, 20, 0, 0},
        {{60, 400, 200, 16}, 0, host::image_scanner_code_outside_image, 0, 60, 400, 0, 0},
        {{60, 20, 0, 16}, 0, host::image_scanner_code_no_edge, 0, 60, 20, 0, 0},
        {{60, 20, 200, 0}, 0, host::image_scanner_code_no_edge, 0, 60, 20, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("window at " + std::to_string(c.window.x) + ", " + std::to_string(c.window.y));
        const edge_result r = find_edge_in_window(*image, c.window, edge_search{c.direction, 120, 10});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.pos_tenths, c.tenths);
        EXPECT_EQ(r.x0, c.x0);
        EXPECT_EQ(r.y0, c.y0);
        EXPECT_EQ(r.width, c.width);
        EXPECT_EQ(r.height, c.height);
    }
}

TEST(EdgeFinder, UnknownDirectionIsRefused) {
    const auto image = two_bands();
    for (unsigned direction : {4u, 255u}) {
        EXPECT_EQ(find_edge_in_window(*image, {60, 20, 200, 16}, edge_search{direction, 120, 10}).code,
                  host::image_scanner_code_bad_direction);
    }
}

TEST(EdgeFinder, ProfileEdgeAtTheVeryStart) {
    // The transition between the first two samples still gets levels from
    // the one sample before it.
    const double profile[] = {200, 20, 20, 20, 20, 20};
    const host::profile_edge edge = host::locate_edge_in_profile(profile, 6, true, 120, 5);
    ASSERT_TRUE(edge.found);
    EXPECT_DOUBLE_EQ(edge.position, 1.0);
    EXPECT_DOUBLE_EQ(edge.dark, 20);
    EXPECT_DOUBLE_EQ(edge.light, 200);
    EXPECT_FALSE(host::locate_edge_in_profile(profile, 6, true, 120, 6).found);
    EXPECT_FALSE(host::locate_edge_in_profile(profile, 0, true, 120, 1).found);
    EXPECT_FALSE(host::locate_edge_in_profile(profile, 1, true, 120, 1).found);
}

TEST(EdgeFinder, ConfirmationRunStartsAtTheFirstSampleOnTheFarSide) {
    // A speck (samples 2 and 3) too short for a run of 4 is passed over; the
    // run that holds starts at sample 7.
    const double light_to_dark[] = {230, 230, 40, 40, 230, 230, 230, 30, 30, 30, 30, 30, 30};
    const host::profile_edge dark = host::locate_edge_in_profile(light_to_dark, 13, true, 120, 4);
    ASSERT_TRUE(dark.found);
    EXPECT_EQ(dark.first_far, 7);
    const double dark_to_light[] = {20, 20, 20, 20, 20, 250, 250, 250};
    const host::profile_edge light = host::locate_edge_in_profile(dark_to_light, 8, false, 120, 3);
    ASSERT_TRUE(light.found);
    EXPECT_EQ(light.first_far, 5);
    EXPECT_EQ(host::locate_edge_in_profile(dark_to_light, 8, true, 120, 3).first_far, -1);
}

// A black-and-white picture of an edge from black (left) to white whose
// boundary in row y is boundary[y]; pixels outside the rows are white.
std::shared_ptr<gray_image> black_until(int width, const std::vector<int>& boundary) {
    const int height = static_cast<int>(boundary.size());
    host::writable_plane plane = host::allocate_plane(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            plane.pixels[static_cast<std::size_t>(y) * width + x] = x < boundary[static_cast<std::size_t>(y)] ? 0 : 255;
        }
    }
    return gray_image::from_plane(std::move(plane.view));
}

TEST(EdgeFinder, BilevelEdgeIsTheMeanOfItsRowsBoundaries) {
    // A skewed edge thresholded: 8 of 32 rows change at x = 100, 24 at 101.
    // The rows' mean boundary is 100.75; the midpoint crossing of the
    // profile (0 at 99, 63.75 at 100, 255 at 101) says 100.5 + 1/3.
    std::vector<int> boundary(32, 101);
    for (int y = 0; y < 8; ++y) boundary[static_cast<std::size_t>(y)] = 100;
    const auto image = black_until(200, boundary);
    const pixel_rect window{40, 0, 120, 32};
    const edge_search search{1, 120, 40};

    const edge_result gray = find_edge_in_window(*image, window, search);
    ASSERT_EQ(gray.code, 0u);
    EXPECT_NEAR(gray.position, 100.5 + 1.0 / 3.0, 1e-9) << "a gray scan keeps the midpoint crossing";
    EXPECT_EQ(gray.pos_tenths, 1008u);

    image->set_bilevel(true);
    const edge_result bilevel = find_edge_in_window(*image, window, search);
    ASSERT_EQ(bilevel.code, 0u);
    EXPECT_NEAR(bilevel.position, 100.75, 1e-9);
    EXPECT_EQ(bilevel.pos_tenths, 1007u);
    EXPECT_DOUBLE_EQ(bilevel.dark, 0);
    EXPECT_DOUBLE_EQ(bilevel.light, 255);

    // A straight edge stays on its pixel boundary.
    const auto straight = black_until(200, std::vector<int>(16, 120));
    straight->set_bilevel(true);
    const edge_result on_boundary = find_edge_in_window(*straight, {60, 0, 120, 16}, edge_search{1, 120, 40});
    ASSERT_EQ(on_boundary.code, 0u);
    EXPECT_NEAR(on_boundary.position, 120.0, 1e-9);
    EXPECT_EQ(on_boundary.pos_tenths, 1200u);
}

TEST(EdgeFinder, DitheredRampKeepsItsLevelsAndCoverage) {
    // Light to dark, dithered: inside the ramp one sample (96) dips below
    // the threshold before the next (159) rises above it again. The levels
    // are still paper and toner, and the edge lies where the ramp's
    // lightness, summed, would end a light stretch: the ramp starts at 20
    // and holds (223 + 96 + 159 + 64 + 32) / 255 samples' worth of paper.
    std::vector<double> profile(20, 255.0);
    for (double v : {223.0, 96.0, 159.0, 64.0, 32.0}) profile.push_back(v);
    profile.resize(80, 0.0);
    const host::profile_edge edge = host::locate_edge_in_profile(profile.data(), profile.size(), true, 120, 40,
                                                                 host::subpixel_method::coverage);
    ASSERT_TRUE(edge.found);
    EXPECT_DOUBLE_EQ(edge.light, 255);
    EXPECT_DOUBLE_EQ(edge.dark, 0);
    EXPECT_NEAR(edge.position, 20.0 + (223.0 + 96.0 + 159.0 + 64.0 + 32.0) / 255.0, 1e-9);

    // The same samples read from the end, dark to light, give the mirrored
    // position.
    const std::vector<double> mirrored(profile.rbegin(), profile.rend());
    const host::profile_edge back = host::locate_edge_in_profile(mirrored.data(), mirrored.size(), false, 120, 15,
                                                                 host::subpixel_method::coverage);
    ASSERT_TRUE(back.found);
    EXPECT_NEAR(back.position, 80.0 - edge.position, 1e-9);
}

// A profile laid out as an image: every line across the search direction
// repeats it. Gray samples are levels; bilevel samples count the white
// pixels of the `across` pixels of their line, so that sample c reads as
// 255 c / across.
std::shared_ptr<gray_image> profile_image(const std::vector<int>& samples, int across, bool bilevel, bool along_y) {
    const int n = static_cast<int>(samples.size());
    const int width = along_y ? across : n;
    const int height = along_y ? n : across;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
    for (int k = 0; k < n; ++k) {
        for (int a = 0; a < across; ++a) {
            const int s = samples[static_cast<std::size_t>(k)];
            const int level = bilevel ? (a < s ? 255 : 0) : s;
            const int x = along_y ? a : k, y = along_y ? k : a;
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(level);
        }
    }
    auto image = gray_image::from_pixels(width, height, std::move(pixels));
    image->set_bilevel(bilevel);
    return image;
}

std::vector<int> runs(std::initializer_list<std::pair<int, int>> level_times_count) {
    std::vector<int> out;
    for (const auto& [level, count] : level_times_count) out.insert(out.end(), static_cast<std::size_t>(count), level);
    return out;
}

// Small profiles whose every position is worked out by hand below, chosen so
// that a stretch moved by a sample, a comparison that lets equality through,
// or a window refused for being thin, each changes the answer. The finder
// takes its levels from up to `run` samples ending 8 samples before the last
// near sample k, and from up to `run` samples starting 8 samples after the
// first far one; a gray position is where the profile crosses the mean of
// the two levels, a bilevel one the start of the span between the level
// stretches plus the near level's share of every sample in it.
TEST(EdgeFinder, HandWorkedProfilesPinEveryPosition) {
    std::vector<int> rising_light(15), rising_dark(15);
    for (int i = 0; i < 15; ++i) {
        rising_light[static_cast<std::size_t>(i)] = 190 + i;
        rising_dark[static_cast<std::size_t>(i)] = 40 + i;
    }
    std::vector<int> graded = rising_light;
    graded.insert(graded.end(), rising_dark.begin(), rising_dark.end());
    std::vector<int> first_sample = {200, 30, 28, 26, 24, 22, 20};
    std::vector<int> mid_sample_light = runs({{220, 10}, {130, 1}, {135, 1}, {40, 18}});
    std::vector<int> mid_sample_dark = runs({{40, 10}, {130, 1}, {125, 1}, {220, 18}});

    const struct {
        const char* what;
        std::vector<int> samples;
        int across;
        bool bilevel;
        unsigned direction;
        unsigned run;
        bool found;
        double position;  // in the profile, which starts at pixel 0
        double dark, light;
    } cases[] = {
        // k = 14 (204 to 40). Light level: samples 4..6 (194, 195, 196) =
        // 195; dark level: samples 23..25 (48, 49, 50) = 49; midpoint 122,
        // crossed between 204 and 40: 14.5 + 82 / 164.
        {"graded levels, light to dark", graded, 3, false, 0, 3, true, 15.0, 49, 195},
        {"graded levels along y", graded, 2, false, 2, 3, true, 15.0, 49, 195},
        // k = 0: the light level is sample 0 alone, the dark stretch 1..6
        // ends before its guard, so its level is sample 6 (20); midpoint 110
        // is crossed between 200 and 30: 0.5 + 90 / 170.
        {"transition after the first sample", first_sample, 2, false, 0, 3, true, 0.5 + 90.0 / 170.0, 20, 200},
        // k = 9: the light stretch reaches back to sample 0, inside the
        // three samples ending at 1, so the light level is samples 0 and 1
        // (250, 210) = 230; dark level 40 (samples 18..20); midpoint 135 is
        // crossed between 220 and 40: 9.5 + 85 / 180.
        {"light stretch from the first sample", runs({{250, 1}, {210, 1}, {220, 8}, {40, 12}}), 2, false, 0, 3, true,
         9.5 + 85.0 / 180.0, 40, 230},
        // A profile that is dark from its first sample has no transition.
        {"dark from the first sample", runs({{20, 12}}), 2, false, 0, 3, false, 0, 0, 0},
        // Midpoint 130 (levels 220 and 40) is met exactly by sample 10, which
        // is not past it: the crossing is between 135 and 40, 11.5 + 5 / 95.
        {"sample on the midpoint, light to dark", mid_sample_light, 2, false, 0, 3, true, 11.5 + 5.0 / 95.0, 40,
         220},
        // The same dark to light: 130 is not past 130, the crossing is
        // between 125 and 220.
        {"sample on the midpoint, dark to light", mid_sample_dark, 2, false, 1, 3, true, 11.5 + 5.0 / 95.0, 40, 220},
        // The threshold level itself is light: light to dark it never leaves
        // the light side, dark to light it is the far side (levels 40 and
        // 120, midpoint 80, crossed halfway from sample 9 to 10).
        {"threshold level after light", runs({{220, 10}, {120, 12}}), 2, false, 0, 3, false, 0, 0, 0},
        {"threshold level after dark", runs({{40, 10}, {120, 12}}), 2, false, 1, 3, true, 10.0, 40, 120},
        // Windows one pixel across, both ways: levels 40 and 220, midpoint
        // 130, crossed halfway from sample 9 to 10.
        {"window one pixel wide", runs({{40, 10}, {220, 10}}), 1, false, 3, 3, true, 10.0, 40, 220},
        {"window one pixel high", runs({{40, 10}, {220, 10}}), 1, false, 1, 3, true, 10.0, 40, 220},
        // Bilevel, 4 across, judged on the mean of 5 samples. Smoothed, 19
        // reads 12/5 white (light), 20 reads 9/5 (dark): k = 19. Light level
        // samples 9..11 (2 of 4, 127.5), dark level samples 28..30 (0). The
        // span 12..27 holds 8 samples of share 2 and 6 of share 1/2: 19,
        // more than its 16 samples, so it is all light: 12 + 16.
        {"bilevel coverage beyond its span", runs({{2, 12}, {4, 8}, {0, 2}, {1, 6}, {0, 12}}), 4, true, 0, 3, true,
         28.0, 0, 127.5},
        // Smoothed, 13 reads 2 of 4 (127.5, light), 14 reads 6/5 (dark):
        // k = 13. Levels 255 (3..5) and 0 (22..24); the span 6..21 holds six
        // whole light samples and 3/4, 2/4, 1/4: 6 + 7.5.
        {"bilevel ramp", runs({{4, 12}, {3, 1}, {2, 1}, {1, 1}, {0, 25}}), 4, true, 0, 3, true, 13.5, 0, 255},
        {"bilevel ramp along y", runs({{4, 12}, {3, 1}, {2, 1}, {1, 1}, {0, 25}}), 4, true, 2, 3, true, 13.5, 0,
         255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool along_y = c.direction >= 2;
        const auto image = profile_image(c.samples, c.across, c.bilevel, along_y);
        const int n = static_cast<int>(c.samples.size());
        const pixel_rect window = along_y ? pixel_rect{0, 0, c.across, n} : pixel_rect{0, 0, n, c.across};
        const edge_result r = find_edge_in_window(*image, window, edge_search{c.direction, 120, c.run});
        if (!c.found) {
            EXPECT_EQ(r.code, host::image_scanner_code_no_edge);
            continue;
        }
        ASSERT_EQ(r.code, 0u);
        EXPECT_NEAR(r.position, c.position, 1e-9);
        EXPECT_EQ(r.pos_tenths, static_cast<unsigned>(std::floor(c.position * 10 + 1e-6)));
        EXPECT_NEAR(r.dark, c.dark, 1e-9);
        EXPECT_NEAR(r.light, c.light, 1e-9);
    }
}

// A thin feature inside the run that confirms an edge (a line of dirt on the
// glass, a pen mark: up to six samples) does not make the finder pass over
// the edge; the first edge whose run holds unbroken, when it is another,
// is kept as the window's other candidate. Features before the edge, and
// wider ones, are passed over as the run always passed over them. Gray
// levels 220 and 40, so that a step's midpoint crossing is the first dark
// (or light) sample's start.
TEST(EdgeFinder, ThinFeaturesInTheRunKeepTheEdgeAndNameTheOtherCandidate) {
    const struct {
        const char* what;
        std::vector<int> samples;
        unsigned direction;
        double position;
        double other;  // < 0: no other candidate
    } cases[] = {
        {"bright line of 3, 20 past a light-to-dark edge", runs({{220, 30}, {40, 20}, {220, 3}, {40, 60}}), 0, 30, 53},
        {"bright line of 1", runs({{220, 30}, {40, 20}, {220, 1}, {40, 60}}), 0, 30, 51},
        {"bright line of 6, the widest thin one", runs({{220, 30}, {40, 20}, {220, 6}, {40, 60}}), 0, 30, 56},
        {"bright line of 7 is no thin feature", runs({{220, 30}, {40, 20}, {220, 7}, {40, 60}}), 0, 57, -1},
        {"bright line 38 past, at the run's end", runs({{220, 30}, {40, 38}, {220, 2}, {40, 60}}), 0, 30, 70},
        {"bright line past the run changes nothing", runs({{220, 30}, {40, 45}, {220, 2}, {40, 60}}), 0, 30, -1},
        {"dark line of 2 past a dark-to-light edge", runs({{40, 30}, {220, 25}, {40, 2}, {220, 60}}), 1, 30, 57},
        {"dark line of 3 along y", runs({{40, 30}, {220, 25}, {40, 3}, {220, 60}}), 3, 30, 58},
        {"a speck before the edge is passed over", runs({{220, 20}, {40, 2}, {220, 10}, {40, 60}}), 0, 32, -1},
        // Three dark, four light, then the band: the line and the band are one
        // candidate by the thin rule, but no farther apart than an edge's own
        // scatter: the band's edge, with the line's as the other candidate.
        {"a line close before the edge", runs({{220, 20}, {40, 3}, {220, 4}, {40, 60}}), 0, 27, 20},
        // A bright line of three just past the edge: the line's far side, as
        // always, and the edge itself as the other candidate.
        {"a line just past the edge", runs({{220, 20}, {40, 3}, {220, 3}, {40, 60}}), 0, 26, 20},
        // Two edges that could each be the one asked for: a band of 30
        // (shorter than the run) four samples before another.
        {"two edges", runs({{220, 20}, {40, 30}, {220, 4}, {40, 60}}), 0, 20, 54},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool along_y = c.direction >= 2;
        const auto image = profile_image(c.samples, 3, false, along_y);
        const int n = static_cast<int>(c.samples.size());
        const pixel_rect window = along_y ? pixel_rect{0, 0, 3, n} : pixel_rect{0, 0, n, 3};
        const edge_result r = find_edge_in_window(*image, window, edge_search{c.direction, 120, 40});
        ASSERT_EQ(r.code, 0u);
        EXPECT_NEAR(r.position, c.position, 1e-9);
        if (c.other < 0) {
            EXPECT_FALSE(r.other_position.has_value()) << *r.other_position;
            continue;
        }
        ASSERT_TRUE(r.other_position.has_value());
        EXPECT_NEAR(*r.other_position, c.other, 1e-9);
        EXPECT_EQ(r.other_tenths, static_cast<unsigned>(c.other * 10));
    }
}

}  // namespace
}  // namespace tovelandrix::testing
