// Finding the sheet on a bed: its corner, angle and size against the
// placement the synthesizer laid it with, robust to dust, the lid's shadow
// and a torn corner; each refusal, the side a cut-off sheet runs over, a
// sheet that is no flat rectangle; and the machine-frame test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chart_synth.h"
#include "drawn_sheet.h"
#include "office_scan.h"
#include "paper_format.h"
#include "sheet_finder.h"

namespace tovelandrix::testing {
namespace {

using host::office_scan;
using host::sheet_status;

constexpr double pi = 3.14159265358979323846;

host::chart_params bed_chart(int background = 40) {
    host::chart_params params;
    params.mis = {0.4, -0.3, 0.1, -0.1, 0.5};
    params.scan.blur_sigma_px = 1.0;
    params.scan.noise_sigma = 2.0;
    params.scan.toner = 25;
    params.scan.paper_level = 235;
    params.scan.background = background;
    params.scan.seed = 7;
    return params;
}

// The pixels of an image, to be changed and made an image again.
std::vector<std::uint8_t> pixels_of(const host::gray_image& image) {
    std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width()) * image.height());
    image.read_block(0, 0, image.width(), image.height(), out.data());
    return out;
}

TEST(SheetFinder, FindsTheSheetWhereTheBedScanPutIt) {
    const struct {
        double bed_mm, tilt_deg;
        int dpi, rotate;
    } cases[] = {
        {6, 0, 300, 0}, {12, 0.7, 300, 0}, {6, -1.0, 300, 90}, {9, 0.4, 300, 180}, {6, 1.9, 300, 270},
        {3, -0.3, 200, 0}, {4, 0.5, 600, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("bed " + std::to_string(c.bed_mm) + " mm, tilt " + std::to_string(c.tilt_deg) + ", " +
                     std::to_string(c.dpi) + " dpi, rotate " + std::to_string(c.rotate));
        const host::placed_scan scan =
            host::render_office_scan_probed(bed_chart(), office_scan{c.bed_mm, c.tilt_deg, c.dpi, c.rotate});
        const host::sheet_search search{scan.truth.quarter_turns};
        const host::sheet_finding sheet = host::find_sheet(*scan.image, search);
        ASSERT_EQ(sheet.status, sheet_status::found) << host::sheet_status_name(sheet.status);
        EXPECT_NEAR(sheet.corner.x, scan.truth.corner.x, 0.1);
        EXPECT_NEAR(sheet.corner.y, scan.truth.corner.y, 0.1);
        EXPECT_NEAR(sheet.angle, c.tilt_deg * pi / 180, 5e-5);
        const double scale = c.dpi / 600.0;
        EXPECT_NEAR(sheet.width_px, 297 * host::px_per_mm * scale, 0.2);
        EXPECT_NEAR(sheet.height_px, 420 * host::px_per_mm * scale, 0.2);
        EXPECT_GE(sheet.left.points, 150);
        EXPECT_GE(sheet.top.points, 100);
        EXPECT_NEAR(sheet.bed_level, 40, 4);
        EXPECT_NEAR(sheet.sheet_level, 235, 4);
        // The placement of the finding maps the machine frame as the truth does.
        const host::placement found = host::placement_of_sheet(sheet, search, scan.image->width(), scan.image->height(), scale);
        for (const host::plane_point m : {host::plane_point{100, 100}, host::plane_point{6900, 9800}}) {
            const host::plane_point a = found.image_of_machine(m), b = scan.truth.image_of_machine(m);
            EXPECT_NEAR(a.x, b.x, 0.3);
            EXPECT_NEAR(a.y, b.y, 0.3);
        }
    }
}

TEST(SheetFinder, RowsFedAsTheyComeFindTheSameSheet) {
    const host::placed_scan scan = host::render_office_scan_probed(bed_chart(), office_scan{7, -0.4, 300, 0});
    const host::sheet_finding read = host::find_sheet(*scan.image);
    host::sheet_rows fed(scan.image->width(), scan.image->height());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(scan.image->width()));
    for (int y = scan.image->height() - 1; y >= 0; --y) {  // any order
        scan.image->read_block(0, y, scan.image->width(), 1, row.data());
        fed.add_row(y, row.data());
    }
    const host::sheet_finding found = fed.find();
    ASSERT_EQ(read.status, sheet_status::found);
    EXPECT_EQ(found.status, read.status);
    EXPECT_DOUBLE_EQ(found.corner.x, read.corner.x);
    EXPECT_DOUBLE_EQ(found.corner.y, read.corner.y);
    EXPECT_DOUBLE_EQ(found.angle, read.angle);
    EXPECT_NEAR(read.corner.x, scan.truth.corner.x, 0.1);
}

TEST(SheetFinder, DustShadowAndATornCornerLeaveTheSidesWhereTheyAre) {
    // The lid's shadow: the sheet rendered on a bed of the shadow's level
    // (35), and the bed (110) painted from 8 px (16 machine px) beyond the
    // sheet on, so that a dark band hugs every side.
    const office_scan office{10, 0.6, 300, 0};
    const host::placed_scan scan = host::render_office_scan_probed(bed_chart(35), office);
    const int w = scan.image->width(), h = scan.image->height();
    std::vector<std::uint8_t> px = pixels_of(*scan.image);
    const auto set = [&](int x, int y, int v) {
        if (x >= 0 && y >= 0 && x < w && y < h) px[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(v);
    };
    const host::placement& t = scan.truth;
    const double tear = 25 * host::px_per_mm;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const host::plane_point m = t.machine_of_image({x + 0.5, y + 0.5});
            if (m.x < -16 || m.y < -16 || m.x > 7015.7 + 16 || m.y > 9921.3 + 16) set(x, y, 110);
            // The bottom-right corner torn off, 25 mm along each side.
            if ((7015.7 - m.x) + (9921.3 - m.y) < tear) set(x, y, 110);
        }
    }
    // Light dust on the bed, 3 px specks every 74 machine px along the
    // left side, 20 px out; dark dust on the paper just inside the right.
    for (int v = 100; v < 9900; v += 74) {
        const host::plane_point out = t.image_of_machine({-40, double(v)});
        const host::plane_point in = t.image_of_machine({7015 - 30, double(v)});
        for (int d = 0; d < 3; ++d) {
            set(static_cast<int>(out.x) + d, static_cast<int>(out.y), 250);
            set(static_cast<int>(in.x) + d, static_cast<int>(in.y), 10);
        }
    }
    const auto damaged = host::gray_image::from_pixels(w, h, std::move(px));
    const host::sheet_finding sheet = host::find_sheet(*damaged, {});
    ASSERT_EQ(sheet.status, sheet_status::found) << host::sheet_status_name(sheet.status);
    EXPECT_NEAR(sheet.corner.x, t.corner.x, 0.1);
    EXPECT_NEAR(sheet.corner.y, t.corner.y, 0.1);
    EXPECT_NEAR(sheet.angle, 0.6 * pi / 180, 5e-5);
    EXPECT_NEAR(sheet.width_px, 297 * host::px_per_mm / 2, 0.2);
    EXPECT_NEAR(sheet.height_px, 420 * host::px_per_mm / 2, 0.2);
}

TEST(SheetFinder, RefusesWhatItCannotPlace) {
    // A closed white lid on white paper: nothing to see.
    {
        host::chart_params params = bed_chart(235);
        const host::placed_scan scan = host::render_office_scan_probed(params, office_scan{8, 0.3, 300, 0});
        EXPECT_EQ(host::find_sheet(*scan.image, {}).status, sheet_status::no_edges);
    }
    const host::placed_scan scan = host::render_office_scan_probed(bed_chart(), office_scan{8, 0.3, 300, 0});
    const int w = scan.image->width(), h = scan.image->height();
    // Cut off: the right 300 px, or the bottom 200 rows, of the scan lost.
    for (const auto& [cw, ch] : {std::pair{w - 300, h}, std::pair{w, h - 200}}) {
        SCOPED_TRACE(std::to_string(cw) + " x " + std::to_string(ch));
        std::vector<std::uint8_t> px(static_cast<std::size_t>(cw) * ch);
        scan.image->read_block(0, 0, cw, ch, px.data());
        const auto cut = host::gray_image::from_pixels(cw, ch, std::move(px));
        const host::sheet_finding sheet = host::find_sheet(*cut, {});
        EXPECT_EQ(sheet.status, sheet_status::cut_off);
        EXPECT_EQ(sheet.cut, cw < w ? host::sheet_edge::front : host::sheet_edge::bottom);
    }
    // Tilted past the limit, and just within it.
    for (const auto& [tilt, status] : {std::pair{2.5, sheet_status::tilted}, std::pair{-2.5, sheet_status::tilted},
                                       std::pair{1.95, sheet_status::found}}) {
        SCOPED_TRACE(tilt);
        const host::placed_scan tilted = host::render_office_scan_probed(bed_chart(), office_scan{8, tilt, 300, 0});
        const host::sheet_finding sheet = host::find_sheet(*tilted.image, {});
        EXPECT_EQ(sheet.status, status) << host::sheet_status_name(sheet.status);
        EXPECT_NEAR(sheet.angle, tilt * pi / 180, 1e-4);
    }
    // Landscape: written turned by 90 degrees and searched unturned; the
    // turn that undoes it finds it upright.
    const host::placed_scan across = host::render_office_scan_probed(bed_chart(), office_scan{8, 0.2, 300, 90});
    EXPECT_EQ(host::find_sheet(*across.image, {}).status, sheet_status::landscape);
    EXPECT_EQ(host::find_sheet(*across.image, {3}).status, sheet_status::found);
    EXPECT_EQ(host::find_sheet(*across.image, {1}).status, sheet_status::found);
}

// The side a sheet runs over is named as the machine names it, whichever
// way the image was turned: 3 mm of the sheet lost past one border of the
// file's image.
TEST(SheetFinder, NamesTheSideOfTheSheetThatRunsOverTheBorder) {
    using host::sheet_edge;
    const struct {
        int rotate;           // the render written turned clockwise; searched turned back
        const char* border;   // of the file's image, cut
        sheet_edge side;
    } cases[] = {
        {0, "top", sheet_edge::top},     {0, "left", sheet_edge::rear},   {0, "bottom", sheet_edge::bottom},
        {0, "right", sheet_edge::front}, {90, "right", sheet_edge::top},  {90, "top", sheet_edge::rear},
        {180, "bottom", sheet_edge::top}, {270, "left", sheet_edge::top}, {270, "top", sheet_edge::front},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("rotate " + std::to_string(c.rotate) + ", " + c.border + " cut");
        const host::placed_scan scan = host::render_office_scan_probed(bed_chart(), office_scan{4, 0.2, 200, c.rotate});
        const int w = scan.image->width(), h = scan.image->height();
        const int cut = static_cast<int>((4 + 3) / 25.4 * 200);  // the bed and 3 mm of the sheet
        const std::string b = c.border;
        const int x0 = b == "left" ? cut : 0, y0 = b == "top" ? cut : 0;
        const int cw = w - (b == "left" || b == "right" ? cut : 0), ch = h - (b == "top" || b == "bottom" ? cut : 0);
        std::vector<std::uint8_t> px(static_cast<std::size_t>(cw) * ch);
        scan.image->read_block(x0, y0, cw, ch, px.data());
        const auto image = host::gray_image::from_pixels(cw, ch, std::move(px));
        const host::sheet_finding sheet = host::find_sheet(*image, {scan.truth.quarter_turns});
        EXPECT_EQ(sheet.status, sheet_status::cut_off) << host::sheet_status_name(sheet.status);
        EXPECT_EQ(host::sheet_edge_name(sheet.cut), std::string(host::sheet_edge_name(c.side)));
    }
}

// A sheet photographed (a camera a degree or more off square foreshortens
// the far side by 1.5 % and more), sheared, or curled off the glass is no
// flat rectangle, whatever its tilt; the same drawing of a flat one is found.
TEST(SheetFinder, ASheetThatIsNoFlatRectangleIsRefused) {
    using testing_support::drawn_point;
    constexpr int dpi = 200;
    const double w = 297 / 25.4 * dpi, h = 420 / 25.4 * dpi, margin = 60;
    const int iw = static_cast<int>(w + 2 * margin), ih = static_cast<int>(h + 2 * margin);
    const auto turned = [&](testing_support::drawn_sheet d, double deg) {
        // Turned about the image's centre.
        const double a = deg * pi / 180, cx = iw / 2.0, cy = ih / 2.0;
        for (drawn_point& p : d.corners) {
            const double x = p.x - cx, y = p.y - cy;
            p = {cx + x * std::cos(a) - y * std::sin(a), cy + x * std::sin(a) + y * std::cos(a)};
        }
        return d;
    };
    const auto sheet = [&](double shrink, bool across) {
        return testing_support::perspective_sheet(iw, ih, margin, margin, w, h, shrink, across);
    };
    testing_support::drawn_sheet sheared = sheet(0, false);
    sheared.corners[0].x += 0.006 * h, sheared.corners[1].x += 0.006 * h;  // corners 6 mrad off square
    testing_support::drawn_sheet bowed = sheet(0, false);
    bowed.left_bow_px = 1.5 / 25.4 * dpi;  // the rear side curled 1.5 mm off its line at its middle
    const struct {
        const char* name;
        testing_support::drawn_sheet drawn;
        sheet_status status;
    } cases[] = {
        {"flat", sheet(0, false), sheet_status::found},
        {"flat, tilted 1.2 degrees", turned(sheet(0, false), 1.2), sheet_status::found},
        {"top 1.5 % short", sheet(0.015, false), sheet_status::not_flat},
        {"top 4 % short", sheet(0.04, false), sheet_status::not_flat},
        {"front 2 % short", sheet(0.02, true), sheet_status::not_flat},
        {"top 3 % short, tilted 1 degree", turned(sheet(0.03, false), -1.0), sheet_status::not_flat},
        {"sheared", sheared, sheet_status::not_flat},
        {"rear side bowed", bowed, sheet_status::not_flat},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const host::sheet_finding found = host::find_sheet(*testing_support::draw_sheet(c.drawn), {});
        EXPECT_EQ(found.status, c.status) << host::sheet_status_name(found.status);
    }
}

// Flat sheets on a bed, at every tilt analysed and from the lowest to a
// high resolution, blurred and noisy, stay well within the flatness limits
// (at most half of each).
TEST(SheetFinder, FlatSheetsAreFlatAtAnyTiltAndResolution) {
    const struct {
        double tilt_deg;
        int dpi;
        double blur, noise;
        host::paper paper;
    } cases[] = {
        {-1.95, 150, 0.8, 2, host::paper::a3}, {1.95, 150, 2.0, 6, host::paper::ledger_11x17},
        {-0.7, 200, 1.5, 4, host::paper::a3},  {1.3, 300, 1.0, 2, host::paper::a3},
        {-1.6, 300, 2.5, 6, host::paper::ledger_11x17}, {0.4, 600, 1.2, 3, host::paper::a3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tilt_deg) + " degrees, " + std::to_string(c.dpi) + " dpi");
        host::chart_params params = bed_chart();
        params.paper = c.paper;
        params.scan.blur_sigma_px = c.blur;
        params.scan.noise_sigma = c.noise;
        const host::placed_scan scan = host::render_office_scan_probed(params, office_scan{5, c.tilt_deg, c.dpi, 0});
        const host::sheet_finding sheet = host::find_sheet(*scan.image, {});
        ASSERT_EQ(sheet.status, sheet_status::found) << host::sheet_status_name(sheet.status);
        const host::sheet_shape& s = sheet.shape;
        EXPECT_LT(s.side_length_difference, host::sheet_side_length_limit / 2);
        EXPECT_LT(s.out_of_square, host::sheet_square_limit_mrad / 1000 / 2);
        EXPECT_LT(s.out_of_parallel, host::sheet_square_limit_mrad / 1000 / 2);
        EXPECT_LT(s.straight_rms_px, host::sheet_straight_rms_limit_mm / 2 * s.px_per_mm);
        EXPECT_LT(s.straight_largest_px, host::sheet_straight_largest_limit_mm / 2 * s.px_per_mm);
        EXPECT_NEAR(s.px_per_mm, c.dpi / 25.4, 0.005 * c.dpi / 25.4);
    }
}

TEST(SheetPaper, TheSheetsSizeGivesPaperAndResolution) {
    const struct {
        double width, height, dpi;
        bool fits;
        host::paper paper;
        double found_dpi;
    } cases[] = {
        {3508, 4961, 0, true, host::paper::a3, 300},          // an A3 sheet 3508 px wide is 300 dpi
        {3300, 5100, 0, true, host::paper::ledger_11x17, 300},
        {14031, 19843, 0, true, host::paper::a3, 1200},
        {1169, 1654, 0, false, host::paper::a3, 0},           // 100 dpi: below the range
        {3508, 4700, 0, false, host::paper::a3, 0},           // neither paper's shape
        {3508, 4961, 600, false, host::paper::a3, 0},         // not at the named resolution
        {3508, 4961, 302, true, host::paper::a3, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const host::sheet_paper p = host::paper_of_sheet(c.width, c.height, c.dpi);
        EXPECT_EQ(p.fits, c.fits);
        if (!c.fits) continue;
        EXPECT_EQ(p.paper, c.paper);
        // 3508 px over 297 mm and 4961 px over 420 mm: 300.01 and 300.03 dpi.
        EXPECT_NEAR(p.dpi, c.found_dpi, 0.1);
    }
}

TEST(MachineFrame, PaperFromTheFirstRowAndNoLargerThanPaper) {
    host::chart_params params = bed_chart(0);
    params.scan.blur_sigma_px = 2.0;  // the black background blurs into the first rows
    const auto render = host::render_chart_regions(params, host::probe_window_regions());
    const host::machine_frame_check machine = host::check_machine_frame(*render);
    EXPECT_TRUE(machine.in_frame);

    // Only an image of the paper's size is the paper: within 2 px of it,
    // not 1 mm larger (a bed beyond it, even all paper, as under a closed
    // lid) nor 0.5 mm smaller (cropped into the sheet).
    for (const auto& [w, h, in_frame] :
         {std::tuple{7015, 9921, true}, std::tuple{7017, 9923, true}, std::tuple{7013, 9919, true},
          std::tuple{6600, 10200, true}, std::tuple{6602, 10198, true}, std::tuple{7015 + 24, 9921, false},
          std::tuple{6600, 10200 + 24, false}, std::tuple{7015, 9921 - 12, false}, std::tuple{7015 - 12, 9921, false},
          std::tuple{6600 - 12, 10200, false}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const auto white = host::gray_image::from_pixels(w, h, std::vector<std::uint8_t>(std::size_t(w) * h, 235));
        const host::machine_frame_check c = host::check_machine_frame(*white);
        EXPECT_EQ(c.in_frame, in_frame);
        EXPECT_EQ(c.paper_size, in_frame);
        EXPECT_FALSE(c.band_at_top);
        EXPECT_FALSE(c.band_at_left);
    }
    // 300 dpi: the paper is half as many pixels.
    const auto small = host::gray_image::from_pixels(3508, 4960, std::vector<std::uint8_t>(3508u * 4960u, 235));
    EXPECT_TRUE(host::check_machine_frame(*small, 300).in_frame);
    EXPECT_FALSE(host::check_machine_frame(*small, 200).in_frame);
    EXPECT_FALSE(host::check_machine_frame(*small, 600).in_frame);

    // A bed of 2 mm along the top only, or the left only, in an image no
    // larger than the paper.
    for (const bool top : {true, false}) {
        std::vector<std::uint8_t> px = pixels_of(*render);
        for (int y = 0; y < 9921; ++y) {
            for (int x = 0; x < 7015; ++x) {
                if ((top ? y : x) < 47) px[static_cast<std::size_t>(y) * 7015 + x] = 40;
            }
        }
        const auto banded = host::gray_image::from_pixels(7015, 9921, std::move(px));
        const host::machine_frame_check c = host::check_machine_frame(*banded);
        EXPECT_FALSE(c.in_frame);
        EXPECT_EQ(c.band_at_top, top);
        EXPECT_EQ(c.band_at_left, !top);
    }
    const host::placed_scan bed = host::render_office_scan_probed(bed_chart(), office_scan{5, 0, 600, 0});
    const host::machine_frame_check c = host::check_machine_frame(*bed.image);
    EXPECT_FALSE(c.in_frame);
    EXPECT_TRUE(c.band_at_top && c.band_at_left && !c.paper_size);
}

// The size test at every resolution: the paper's size within 2 px of its
// whole pixels or 0.25 mm, whichever is more; 0.5 mm short along the feed
// (1 mm at 150 dpi, where half a millimetre is 3 px) or 3 mm across it is
// told apart; an image turned by a quarter is judged turned.
TEST(MachineFrame, ThePapersSizeAtEveryResolution) {
    const struct {
        int dpi;
        double mm_w, mm_h;   // the paper
    } papers[] = {{150, 297, 420}, {200, 279.4, 431.8}, {300, 297, 420}, {600, 279.4, 431.8}, {1200, 297, 420}};
    for (const auto& p : papers) {
        const double mm = p.dpi / 25.4;
        const double pw = p.mm_w * mm, ph = p.mm_h * mm;
        const double slack = std::max(2.5, 0.25 * mm);  // what a scanner's rounding gives
        const auto px = [](double v) { return static_cast<int>(std::lround(v)); };
        const struct {
            const char* name;
            int w, h;
            bool paper_size, shorter, narrower, larger;
        } cases[] = {
            {"rounded down", static_cast<int>(pw), static_cast<int>(ph), true, false, false, false},
            {"rounded up", static_cast<int>(std::ceil(pw)), static_cast<int>(std::ceil(ph)), true, false, false, false},
            {"2 px over", px(pw) + 2, px(ph) + 2, true, false, false, false},
            {"2 px short", px(pw) - 2, px(ph) - 2, true, false, false, false},
            {"at the slack", static_cast<int>(std::ceil(pw - slack)), static_cast<int>(std::floor(ph + slack)), true,
             false, false, false},
            {"0.5 mm short along", px(pw), static_cast<int>(ph - (p.dpi < 200 ? 1 : 0.5) * mm), false, true, false,
             false},
            {"3 mm short across", static_cast<int>(pw - 3 * mm), px(ph), false, false, true, false},
            {"1 mm over across", static_cast<int>(std::ceil(pw + mm)), px(ph), false, false, false, true},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(std::to_string(p.dpi) + " dpi, " + c.name + ": " + std::to_string(c.w) + " x " +
                         std::to_string(c.h));
            for (const int turns : {0, 1}) {
                const host::paper_size_fit fit = turns == 0 ? host::fit_to_paper_size(c.w, c.h, p.dpi, 0)
                                                            : host::fit_to_paper_size(c.h, c.w, p.dpi, 1);
                EXPECT_EQ(fit.paper_size, c.paper_size);
                EXPECT_EQ(fit.shorter, c.shorter);
                EXPECT_EQ(fit.narrower, c.narrower);
                EXPECT_EQ(fit.larger, c.larger);
            }
        }
    }
}

}  // namespace
}  // namespace tovelandrix::testing
