// The scan model: levels and exact coverage at known pixels, blur that keeps
// an edge where it is, seeded noise, the 180-degree turn, and regions rendered
// alone holding the same bytes as the whole image.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "chart_synth.h"
#include "scan_render.h"
#include "scene.h"

namespace tovelandrix::host {
namespace {

constexpr double k = 600.0 / 25.4;

// A small scene in pixel units: a sheet reaching well beyond the image, given marks.
scene small_scene(int w, int h, std::vector<chart_rect> marks, double toner, double paper_level) {
    scene sc;
    sc.width = w;
    sc.height = h;
    sc.sheet_width_mm = 1000;
    sc.sheet_length_mm = 1000;
    sc.marks = std::move(marks);
    sc.toner = toner;
    sc.paper_level = paper_level;
    sc.background = paper_level;
    return sc;
}

TEST(ScanRender, RegionsRenderedAloneMatchTheWholeImage) {
    chart_params params;
    params.kind = chart_kind::dp;
    params.paper = paper::ledger_11x17;
    params.mis = {-2.4, 1.7, 0.0, 0.8, 2.6};
    params.scan = {1.7, 3.0, 40, 210, 90, 7, false};
    const scene sc = make_scene(params);
    const raster whole = render_scene(sc, params.scan);
    const std::vector<pixel_rect> regions = probe_window_regions();
    const raster part = render_scene_regions(sc, params.scan, regions, 17);
    ASSERT_EQ(part.width, whole.width);
    ASSERT_EQ(part.height, whole.height);
    std::vector<bool> inside(whole.pixels.size(), false);
    for (const pixel_rect& r : regions) {
        for (int y = std::max(r.y, 0); y < std::min(r.y + r.height, whole.height); ++y) {
            for (int x = std::max(r.x, 0); x < std::min(r.x + r.width, whole.width); ++x) {
                ASSERT_EQ(part.at(x, y), whole.at(x, y)) << "pixel " << x << "," << y;
                inside[static_cast<std::size_t>(y) * whole.width + x] = true;
            }
        }
    }
    for (std::size_t i = 0; i < inside.size(); i += 97) {
        if (!inside[i]) {
            ASSERT_EQ(part.pixels[i], 17);
        }
    }
    // The sheet moved 2.4 mm towards the rear: the last columns are background.
    EXPECT_NEAR(whole.at(6590, 5000), 90, 12);
    EXPECT_NEAR(whole.at(100, 5000), 210, 12);
    EXPECT_NEAR(whole.at(300, 5000), 40, 12);
}

TEST(ScanRender, LevelsAndCoverageAtKnownPixels) {
    chart_params params;  // A3 engine chart, no blur, no noise
    params.scan.toner = 30;
    params.scan.paper_level = 230;
    const scene sc = make_scene(params);
    // Rows 1000 and 1001 cross the rear band (u 10 to 20 mm) only.
    const raster r = render_scene_regions(sc, params.scan, {pixel_rect{230, 1000, 250, 2}}, 0);
    const double outer = 10 * k, inner = 20 * k;  // 236.22, 472.44
    for (int x = 230; x < 480; ++x) {
        const double cover = std::max(0.0, std::min(x + 1.0, inner) - std::max<double>(x, outer));
        const double level = 230 + cover * (30 - 230);
        EXPECT_EQ(r.at(x, 1000), static_cast<int>(std::floor(level + 0.5))) << "x " << x;
    }
    EXPECT_EQ(r.at(236, 1001), 74);  // 0.7795 covered: 230 - 0.7795 * 200 = 74.1
    EXPECT_EQ(r.at(472, 1001), 142);  // 0.4409 covered: 230 - 0.4409 * 200 = 141.8
}

// Crossing of the midpoint level in a row, by linear interpolation between
// pixel centres.
double midpoint_crossing(const raster& r, int y, double dark, double light) {
    const double mid = (dark + light) / 2;
    for (int x = 0; x + 1 < r.width; ++x) {
        const double a = r.at(x, y), b = r.at(x + 1, y);
        if ((a - mid) * (b - mid) <= 0 && a != b) return x + 0.5 + (a - mid) / (a - b);
    }
    return -1;
}

// Blur moves no ink: the dark mass of a row still ends at the edge, and for
// blur of a pixel or more the midpoint crossing lies on the edge too.
TEST(ScanRender, BlurKeepsTheEdgeWhereItIs) {
    for (double edge : {50.3, 50.5, 50.85}) {
        for (double sigma : {0.5, 1.0, 2.0}) {
            SCOPED_TRACE("edge " + std::to_string(edge) + " sigma " + std::to_string(sigma));
            const scene sc = small_scene(120, 20, {{"block", edge, -10, 200, 40}}, 0, 250);
            scan_model scan;
            scan.blur_sigma_px = sigma;
            scan.toner = 0;
            scan.paper_level = 250;
            const raster r = render_scene(sc, scan);
            double dark_mass = 0;
            for (int x = 0; x < r.width; ++x) dark_mass += (250.0 - r.at(x, 10)) / 250.0;
            EXPECT_NEAR(r.width - dark_mass, edge, 0.03);
            if (sigma >= 1.0) {
                EXPECT_NEAR(midpoint_crossing(r, 10, 0, 250), edge, 0.03);
            }
        }
    }
}

TEST(ScanRender, BlurKernelIsNormalisedAndSymmetric) {
    for (double sigma : {0.5, 1.3, 2.0}) {
        const std::vector<float> kernel = blur_kernel(sigma);
        ASSERT_EQ(kernel.size(), 2 * static_cast<std::size_t>(std::ceil(4 * sigma)) + 1);
        double sum = 0;
        for (std::size_t i = 0; i < kernel.size(); ++i) {
            sum += kernel[i];
            EXPECT_EQ(kernel[i], kernel[kernel.size() - 1 - i]);
        }
        EXPECT_NEAR(sum, 1.0, 1e-6);
    }
    EXPECT_EQ(blur_kernel(0.0), std::vector<float>{1.0f});
}

TEST(ScanRender, NoiseIsGaussianOfItsSigmaAndFollowsTheSeed) {
    const scene sc = small_scene(300, 300, {}, 0, 128);
    scan_model scan;
    scan.paper_level = 128;
    scan.noise_sigma = 4.0;
    scan.seed = 11;
    const raster a = render_scene(sc, scan);
    double sum = 0, sq = 0;
    int beyond_2sigma = 0;
    for (std::uint8_t v : a.pixels) {
        sum += v;
        sq += (v - 128.0) * (v - 128.0);
        beyond_2sigma += std::abs(v - 128) > 8 ? 1 : 0;
    }
    const double n = static_cast<double>(a.pixels.size());
    EXPECT_NEAR(sum / n, 128.0, 0.05);
    EXPECT_NEAR(std::sqrt(sq / n), std::sqrt(16.0 + 1.0 / 12), 0.08);  // noise and 8-bit rounding
    EXPECT_NEAR(beyond_2sigma / n, std::erfc(8.5 / 4.0 / std::sqrt(2.0)), 0.005);  // |noise| >= 8.5
    EXPECT_EQ(render_scene(sc, scan).pixels, a.pixels);
    scan.seed = 12;
    const raster b = render_scene(sc, scan);
    int same = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) same += a.pixels[i] == b.pixels[i] ? 1 : 0;
    EXPECT_LT(same / n, 0.2);  // two independent draws agree on about 10 % of pixels
}

TEST(ScanRender, TurnedChartIsTheChartTurnedBy180Degrees) {
    chart_params params;
    params.mis = {1.1, -0.7, 0.3, -0.4, 1.5};
    params.scan.blur_sigma_px = 1.0;
    params.scan.toner = 20;
    params.scan.paper_level = 240;
    const scene upright = make_scene(params);
    params.scan.turned_180 = true;
    const scene turned = make_scene(params);
    const int w = upright.width, h = upright.height;
    const std::vector<pixel_rect> places{{200, 560, 300, 60}, {3400, 1500, 200, 80}, {6500, 9600, 300, 200}};
    std::vector<pixel_rect> mirrored;
    for (const pixel_rect& r : places) mirrored.push_back({w - r.x - r.width, h - r.y - r.height, r.width, r.height});
    const raster a = render_scene_regions(upright, params.scan, places, 0);
    const raster b = render_scene_regions(turned, params.scan, mirrored, 0);
    int differing = 0, total = 0;
    for (const pixel_rect& r : places) {
        for (int y = r.y; y < r.y + r.height; ++y) {
            for (int x = r.x; x < r.x + r.width; ++x) {
                const int d = std::abs(a.at(x, y) - b.at(w - 1 - x, h - 1 - y));
                ASSERT_LE(d, 1);
                differing += d;
                ++total;
            }
        }
    }
    EXPECT_LT(differing, total / 1000 + 1);
}

}  // namespace
}  // namespace tovelandrix::host
