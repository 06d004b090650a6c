// The defects of real scans, in the rendered pixels: the crop cuts the
// image where it says (before the quarter turn), dirt on the glass darkens
// exactly its columns through the whole image and is blurred with the rest,
// a pen stroke lies on the sheet where it says, a photograph foreshortens
// the far side by the camera's ratio, and colour planes out of register give
// RGB whose channels differ only beside the marks' edges, by the planes'
// offsets. None of them changes the chart's truth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "chart_synth.h"
#include "office_scan.h"
#include "scan_defects.h"
#include "scan_render.h"
#include "scene.h"

namespace tovelandrix::host {
namespace {

constexpr double k = 600.0 / 25.4;
constexpr double pi = 3.14159265358979323846;

int px_of(double mm, int dpi = 600) { return static_cast<int>(std::lround(mm * dpi / 25.4)); }

bool same_row(const raster& a, int ax, int ay, const raster& b, int bx, int by, int width) {
    return std::memcmp(a.row(ay) + static_cast<std::size_t>(ax) * a.channels,
                       b.row(by) + static_cast<std::size_t>(bx) * b.channels,
                       static_cast<std::size_t>(width) * a.channels) == 0;
}

// A scan with blur and noise, so that every row is its own.
chart_params noisy_chart() {
    chart_params p;
    p.mis.du_mm = 0.7;
    p.mis.skew_mrad = 1.2;
    p.scan.blur_sigma_px = 1.3;
    p.scan.noise_sigma = 4;
    p.scan.toner = 25;
    p.scan.paper_level = 230;
    p.scan.seed = 11;
    return p;
}

TEST(ScanDefects, CropCutsTheImageAndKeepsEveryOtherPixel) {
    const chart_params whole_params = noisy_chart();
    chart_params cut_params = whole_params;
    scan_defects& d = cut_params.defects;
    d.crop_top_mm = 5, d.crop_rear_mm = 3, d.crop_bottom_mm = 2, d.crop_front_mm = 1;
    const raster whole = render_scan_raster(whole_params);
    const raster cut = render_scan_raster(cut_params);
    const int top = px_of(5), rear = px_of(3), bottom = px_of(2), front = px_of(1);
    EXPECT_EQ(top, 118);
    EXPECT_EQ(rear, 71);
    ASSERT_EQ(cut.width, whole.width - rear - front);
    ASSERT_EQ(cut.height, whole.height - top - bottom);
    // Row 0 of the cut image is row `top` of the whole one, from column `rear` on, and so on.
    for (int y = 0; y < cut.height; ++y) {
        ASSERT_TRUE(same_row(cut, 0, y, whole, rear, y + top, cut.width)) << "row " << y;
    }
    // The truth stays the chart's; the crop is recorded.
    const nlohmann::json truth = make_truth(cut_params);
    const nlohmann::json& crop = truth["defects"]["crop"];
    EXPECT_EQ(crop["top_px"], top);
    EXPECT_EQ(crop["rear_px"], rear);
    EXPECT_EQ(crop["bottom_px"], bottom);
    EXPECT_EQ(crop["front_px"], front);
    EXPECT_EQ(truth["defects"]["written_image"]["width"], cut.width);
    nlohmann::json without = truth;
    without.erase("defects");
    EXPECT_EQ(without, make_truth(whole_params));
}

TEST(ScanDefects, CropOfABedScanComesBeforeItsQuarterTurn) {
    chart_params whole_params = noisy_chart();
    whole_params.office = office_scan{6, 0.4, 150, 90};
    chart_params cut_params = whole_params;
    cut_params.defects.crop_top_mm = 7;
    cut_params.defects.crop_rear_mm = 4;
    const raster whole = render_scan_raster(whole_params);
    const raster cut = render_scan_raster(cut_params);
    const int top = px_of(7, 150), rear = px_of(4, 150);
    // Turned clockwise, the scan's top rows are the last columns, its
    // first (rear) columns the first rows.
    ASSERT_EQ(cut.width, whole.width - top);
    ASSERT_EQ(cut.height, whole.height - rear);
    for (int y = 0; y < cut.height; ++y) {
        ASSERT_TRUE(same_row(cut, 0, y, whole, 0, y + rear, cut.width)) << "row " << y;
    }
}

TEST(ScanDefects, CropWithinItsRangeOnly) {
    chart_params p;
    p.office.dpi = 150;
    p.office.bed_mm = 0;
    p.defects.crop_rear_mm = 50;
    p.defects.crop_front_mm = 50;
    EXPECT_NO_THROW(validate_scan(p));
    p.defects.crop_top_mm = 60;
    EXPECT_THROW(validate_scan(p), invalid_chart_error);
}

// The share of pixel column x that the band [x0, x1] covers.
double cover(int x, double x0, double x1) { return std::max(0.0, std::min(x + 1.0, x1) - std::max<double>(x, x0)); }

TEST(ScanDefects, LineDarkensExactlyItsColumnsThroughTheWholeImage) {
    chart_params p;
    p.scan.toner = 20;
    p.scan.paper_level = 240;
    p.defects.line_mm = 100.03;
    p.defects.line_px = 3.5;
    p.defects.line_level = 90;
    const raster r = render_scan_raster(p);
    const double middle = 100.03 * k, x0 = middle - 1.75, x1 = middle + 1.75;
    // Rows over paper (the top margin, the middle of the sheet) and over
    // toner (the frame's top band), from the first row to the last.
    struct row_case {
        int y;
        double under;
    };
    for (const row_case c : {row_case{0, 240}, row_case{350, 20}, row_case{5000, 240}, row_case{r.height - 1, 240}}) {
        for (int x = static_cast<int>(x0) - 4; x <= static_cast<int>(x1) + 4; ++x) {
            const double share = cover(x, x0, x1);
            const double level = c.under + share * (90 - c.under);
            EXPECT_NEAR(r.at(x, c.y), level, 0.51) << "x " << x << ", y " << c.y;
            if (share == 0) {
                EXPECT_EQ(r.at(x, c.y), c.under) << "x " << x << ", y " << c.y;
            }
        }
    }
    EXPECT_DOUBLE_EQ(make_truth(p)["defects"]["line"]["x_px"].get<double>(), middle);
}

TEST(ScanDefects, LineIsBlurredWithTheScanAndTurnedWithTheImage) {
    chart_params p;
    p.scan.blur_sigma_px = 1.5;
    p.office = office_scan{5, 0, 300, 90};
    p.defects.line_mm = 60;
    p.defects.line_px = 2;
    p.defects.line_level = 0;
    const raster r = render_scan_raster(p);
    // Column x of the scan is row x of the image turned clockwise.
    const double middle = 60 * 300 / 25.4;  // 708.66
    const int y = static_cast<int>(middle);
    for (const int x : {3, r.width / 3, r.width - 4}) {
        EXPECT_LT(r.at(x, y), 160) << "x " << x;
        // Blurred: the rows beside it darkened a little, rows further away not.
        EXPECT_LT(r.at(x, y - 2), 250) << "x " << x;
        EXPECT_EQ(r.at(x, y - 12), 255) << "x " << x;
        EXPECT_EQ(r.at(x, y + 12), 255) << "x " << x;
    }
}

TEST(ScanDefects, PenStrokeLiesOnTheSheetWhereItSaysAndMovesWithIt) {
    chart_params p;
    p.defects.stroke_u0_mm = 100;
    p.defects.stroke_v0_mm = 200;
    p.defects.stroke_u1_mm = 150;
    p.defects.stroke_v1_mm = 200;
    p.defects.stroke_px = 8;
    p.defects.stroke_level = 40;
    for (const bool turned : {false, true}) {
        SCOPED_TRACE(turned ? "turned" : "as laid");
        p.scan.turned_180 = turned;
        const raster r = render_scan_raster(p);
        // The sheet's (u, v) lies at pixel (u k, v k), or turned at (W - u k, H - v k).
        const auto at = [&](double u_px, double v_px) {
            const int x = static_cast<int>(std::floor(turned ? r.width - u_px : u_px));
            const int y = static_cast<int>(std::floor(turned ? r.height - v_px : v_px));
            return r.at(x, y);
        };
        const double v = 200 * k;  // 4724.41: the stroke covers v - 4 to v + 4
        for (double u = 100 * k + 1; u < 150 * k - 1; u += 37) {
            for (double dv = -3.4; dv <= 3.4; dv += 0.85) EXPECT_EQ(at(u, v + dv), 40) << u << ", " << dv;
            EXPECT_EQ(at(u, v - 6), 255);
            EXPECT_EQ(at(u, v + 6), 255);
        }
        EXPECT_EQ(at(100 * k - 2, v), 255);
        EXPECT_EQ(at(150 * k + 2, v), 255);
    }
}

TEST(ScanDefects, StrokesAndLinesThatMakeNoSenseAreRefused) {
    chart_params p;
    p.defects.stroke_u0_mm = 10;
    EXPECT_THROW(validate_scan(p), invalid_chart_error);  // no width
    p.defects.stroke_px = 3;
    p.defects.stroke_u1_mm = 10;
    EXPECT_THROW(validate_scan(p), invalid_chart_error);  // no length
    p.defects.stroke_v1_mm = 430;
    EXPECT_THROW(validate_scan(p), invalid_chart_error);  // off the A3 sheet
    p.paper = paper::ledger_11x17;
    EXPECT_NO_THROW(validate_scan(p));

    chart_params line;
    line.defects.line_mm = 20;
    EXPECT_THROW(validate_scan(line), invalid_chart_error);  // no width
    line.defects.line_px = 1;
    EXPECT_NO_THROW(validate_scan(line));
    line.defects.line_mm = 300;  // past the A3 sheet's 297 mm
    EXPECT_THROW(validate_scan(line), invalid_chart_error);
    line.defects.line_mm = 20;
    line.office.perspective_deg = 10;  // a photograph has no glass
    EXPECT_THROW(validate_scan(line), invalid_chart_error);
    try {
        validate_scan(line, setting_naming::option);
        FAIL();
    } catch (const invalid_chart_error& e) {
        EXPECT_NE(std::string(e.what()).find("--perspective-deg"), std::string::npos) << e.what();
    }

    chart_params dp;
    dp.kind = chart_kind::dp;
    dp.office.perspective_deg = 5;
    EXPECT_THROW(validate_scan(dp), invalid_chart_error);
}

// The sheet's extent along row y: its pixels' shares of paper over the
// background, summed (exact coverage, no blur, no noise).
double sheet_width_on_row(const raster& r, int y, double background, double paper) {
    double sum = 0;
    for (int x = 0; x < r.width; ++x) sum += (r.at(x, y) - background) / (paper - background);
    return sum;
}

TEST(ScanDefects, PerspectiveShortensTheFarSideByTheCamerasRatio) {
    chart_params p;
    p.scan.background = 20;
    p.scan.paper_level = 240;
    p.office.bed_mm = 10;
    p.office.dpi = 150;
    for (const double angle : {20.0, -12.0}) {
        SCOPED_TRACE(angle);
        p.office.perspective_deg = angle;
        const raster r = render_scan_raster(p);
        // The sheet's first and last rows of paper along the middle column
        // (its top and bottom 10 mm are blank paper).
        int first = 0, last = r.height - 1;
        while (r.at(r.width / 2, first) != 240) ++first;
        while (r.at(r.width / 2, last) != 240) --last;
        const double top = sheet_width_on_row(r, first, 20, 240);
        const double bottom = sheet_width_on_row(r, last, 20, 240);
        // The camera one sheet length from the sheet's centre: the top edge
        // (y = -L/2) is d / (d + L/2 sin a) of the width at the centre.
        const double s = std::sin(angle * pi / 180);
        EXPECT_NEAR(top / bottom, (1 - s / 2) / (1 + s / 2), 2e-3);
        // The truth says where the corners are.
        const nlohmann::json truth = make_truth(p);
        const nlohmann::json& corners = truth["defects"]["perspective"]["sheet_corners_px"];
        EXPECT_NEAR(corners[0][1].get<double>(), first, 1.0);
        EXPECT_NEAR(corners[2][1].get<double>(), last + 1, 1.0);
        EXPECT_NEAR(corners[1][0].get<double>() - corners[0][0].get<double>(), top, 1.0);
        EXPECT_NEAR(corners[2][0].get<double>() - corners[3][0].get<double>(), bottom, 1.0);
        EXPECT_TRUE(truth["defects"]["written_image"]["dpi"].is_null());
        EXPECT_EQ(truth["image"]["dpi"], 600);  // the truth stays in the machine frame
    }
}

TEST(ScanDefects, PerspectiveAboutTheVerticalAxisShortensTheRightSide) {
    chart_params p;
    p.scan.background = 20;
    p.office.dpi = 150;
    p.office.perspective_side_deg = 15;
    const nlohmann::json corners = make_truth(p)["defects"]["perspective"]["sheet_corners_px"];
    const double left = corners[3][1].get<double>() - corners[0][1].get<double>();
    const double right = corners[2][1].get<double>() - corners[1][1].get<double>();
    // x = W/2 lies W/2 sin a farther away, at a distance of one sheet length.
    const double s = std::sin(15 * pi / 180) * 297 / 420;
    EXPECT_NEAR(right / left, (1 - s / 2) / (1 + s / 2), 1e-9);
}

TEST(ScanDefects, MisregisteredPlanesAreRgbWithFringesOfTheirOffsets) {
    chart_params p;
    p.scan.toner = 30;
    p.scan.paper_level = 230;
    p.defects.misregister_dx_px = 2;
    p.defects.misregister_dy_px = 1;
    chart_params gray_params = p;
    gray_params.defects = scan_defects{};
    const scan_layout colour = lay_out_scan(p);
    const scan_layout gray = lay_out_scan(gray_params);
    const pixel_rect window{100, 100, 700, 1000};  // the frame's top-rear corner, inside and out
    const raster c = render_scene_window(colour.sc, p.scan, window);
    const raster g = render_scene_window(gray.sc, p.scan, window);
    ASSERT_EQ(c.channels, 3);
    ASSERT_EQ(g.channels, 1);
    // Across the rear band (x 236.22 to 472.44) on row 1000: black alone
    // at its rear side; past its front side cyan + magenta + yellow (dark),
    // magenta + yellow (red), yellow (yellow), then paper.
    const int y = 1000 - window.y;
    const auto rgb = [&](int x) {
        const int wx = x - window.x;
        return std::vector<int>{c.at(wx, y, 0), c.at(wx, y, 1), c.at(wx, y, 2)};
    };
    EXPECT_EQ(rgb(235), (std::vector<int>{230, 230, 230}));
    EXPECT_EQ(rgb(237), (std::vector<int>{30, 30, 30}));
    EXPECT_EQ(rgb(473), (std::vector<int>{30, 30, 30}));   // 472.44 + 2 cyan, + 4 magenta, + 6 yellow
    EXPECT_EQ(rgb(475), (std::vector<int>{230, 30, 30}));  // magenta and yellow: red
    EXPECT_EQ(rgb(477), (std::vector<int>{230, 230, 30}));  // yellow
    EXPECT_EQ(rgb(479), (std::vector<int>{230, 230, 230}));
    // Everywhere: channels that differ lie within the offsets' reach (3 dx
    // across, 3 dy along) of a mark's edge in the gray chart; elsewhere the
    // three are equal: paper where the chart is, and inside the marks the
    // four inks over each other, each channel taken down twice (its ink and
    // black): 230 (30 / 230)^2 = 3.9.
    int differing = 0;
    for (int wy = 0; wy < c.height; ++wy) {
        for (int wx = 0; wx < c.width; ++wx) {
            bool ink = false, paper = false;
            for (int ny = std::max(wy - 4, 0); ny <= std::min(wy + 4, g.height - 1); ++ny) {
                for (int nx = std::max(wx - 7, 0); nx <= std::min(wx + 7, g.width - 1); ++nx) {
                    (g.at(nx, ny) == 230 ? paper : ink) = true;
                }
            }
            const bool equal = c.at(wx, wy, 0) == c.at(wx, wy, 1) && c.at(wx, wy, 1) == c.at(wx, wy, 2);
            if (!equal) {
                ++differing;
                ASSERT_TRUE(ink && paper) << "pixel " << wx + window.x << ", " << wy + window.y;
            }
            if (!(ink && paper)) {
                ASSERT_TRUE(equal) << "pixel " << wx + window.x << ", " << wy + window.y;
                ASSERT_EQ(c.at(wx, wy, 0), paper ? 230 : 4) << "pixel " << wx + window.x << ", " << wy + window.y;
            }
        }
    }
    EXPECT_GT(differing, 1000);
    // The truth is the chart's; the planes' offsets are recorded.
    const nlohmann::json truth = make_truth(p);
    EXPECT_EQ(truth["defects"]["misregister"]["offsets_px"]["yellow"], (std::vector<double>{6, 3}));
    EXPECT_EQ(truth["defects"]["written_image"]["channels"], 3);
    nlohmann::json without = truth;
    without.erase("defects");
    EXPECT_EQ(without, make_truth(gray_params));
    // A gray scan only is a gray_image.
    EXPECT_THROW(render_scan(p), invalid_chart_error);
}

TEST(ScanDefects, NoDefectRendersTheChartAsItAlwaysWas) {
    const chart_params p = noisy_chart();
    const std::shared_ptr<gray_image> chart = render_chart(p);
    const raster scan = render_scan_raster(p);
    ASSERT_EQ(scan.width, chart->width());
    ASSERT_EQ(scan.height, chart->height());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(scan.width));
    for (int y = 0; y < scan.height; y += 7) {
        chart->read_block(0, y, scan.width, 1, row.data());
        ASSERT_EQ(std::memcmp(row.data(), scan.row(y), row.size()), 0) << "row " << y;
    }
    EXPECT_FALSE(make_truth(p).contains("defects"));
}

}  // namespace
}  // namespace tovelandrix::host
