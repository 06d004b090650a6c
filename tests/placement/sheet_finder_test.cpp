// Finding the sheet on a bed: its corner, angle and size against the
// placement the synthesizer laid it with, robust to dust, the lid's shadow
// and a torn corner; each refusal; and the machine-frame test.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "chart_synth.h"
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
        EXPECT_EQ(host::find_sheet(*cut, {}).status, sheet_status::cut_off);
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

    // The same render within 1 mm of a bigger image is still the paper;
    // an image larger than 1 mm beyond both papers is a bed, even all paper
    // (a closed lid).
    for (const auto& [w, h, in_frame] : {std::tuple{7015 + 23, 9921, true}, std::tuple{6600 + 23, 10200 + 23, true},
                                         std::tuple{7015 + 25, 9921, false}, std::tuple{6600, 10200 + 25, false}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        const auto white = host::gray_image::from_pixels(w, h, std::vector<std::uint8_t>(std::size_t(w) * h, 235));
        const host::machine_frame_check c = host::check_machine_frame(*white);
        EXPECT_EQ(c.in_frame, in_frame);
        EXPECT_EQ(c.larger_than_paper, !in_frame);
        EXPECT_FALSE(c.band_at_top);
        EXPECT_FALSE(c.band_at_left);
    }
    // 300 dpi: the paper is half as many pixels.
    const auto small = host::gray_image::from_pixels(3515, 4960, std::vector<std::uint8_t>(3515u * 4960u, 235));
    EXPECT_TRUE(host::check_machine_frame(*small, 300).in_frame);
    EXPECT_FALSE(host::check_machine_frame(*small, 200).in_frame);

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
    EXPECT_TRUE(c.band_at_top && c.band_at_left && c.larger_than_paper);
}

}  // namespace
}  // namespace tovelandrix::testing
