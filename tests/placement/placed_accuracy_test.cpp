// Charts placed on a bed the way an office scan shows them, at several
// resolutions, tilts and quarter turns: the sheet found, the windows mapped
// onto it, and every probe and engine field scored against the truth of the
// machine-frame chart.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis_session.h"
#include "bilevel.h"
#include "chart_synth.h"
#include "edge_truth.h"
#include "expected_results.h"
#include "image_scanner.h"
#include "office_scan.h"
#include "scene.h"
#include "sheet_finder.h"

namespace tovelandrix::testing {
namespace {

using host::office_scan;

std::vector<int> fields_of(const _utl_lib_adjust_engine_result& r) {
    std::vector<int> f = {r.main_scale, r.sub_scale, r.timing, r.center};
    for (int i = 0; i < 4; ++i) f.push_back(r.angle[i]);
    for (int i = 0; i < 4; ++i) f.push_back(r.margin[i]);
    return f;
}

struct scored {
    double worst_probe_px = 0;  // largest |found - true| over the probes that found their edge, 600-dpi px
    double mean_probe_px = 0;
    int worst_field_lsb = 0;
    int probes = 0;
};

// The engine analysis of the chart placed as `office` says, over the image
// scanner with the placement the sheet finder gives.
scored analyse_placed(const host::chart_params& params, const office_scan& office,
                      host::bilevel_mode bilevel = host::bilevel_mode::none) {
    scored s;
    host::placed_scan scan = host::render_office_scan_probed(params, office);
    if (bilevel != host::bilevel_mode::none) {
        // Black and white as a scanner's bilevel mode gives it.
        const int w = scan.image->width(), h = scan.image->height();
        std::vector<std::uint8_t> gray(static_cast<std::size_t>(w) * h);
        scan.image->read_block(0, 0, w, h, gray.data());
        const host::bilevel_image bits = host::make_bilevel(
            w, h, [&](int y) { return gray.data() + static_cast<std::size_t>(y) * w; }, params.scan.toner,
            params.scan.paper_level, bilevel);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) gray[static_cast<std::size_t>(y) * w + x] = (bits.row(y)[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
        }
        auto image = host::gray_image::from_pixels(w, h, std::move(gray));
        image->set_bilevel(true);
        scan.image = std::move(image);
    }
    const host::sheet_search search{scan.truth.quarter_turns};
    const host::sheet_finding sheet = host::find_sheet(*scan.image, search);
    EXPECT_EQ(sheet.status, host::sheet_status::found) << host::sheet_status_name(sheet.status);
    if (sheet.status != host::sheet_status::found) return s;
    host::image_scanner scanner;
    scanner.set_image(scan.image);
    scanner.set_placement(
        host::placement_of_sheet(sheet, search, scan.image->width(), scan.image->height(), office.dpi / 600.0));
    const host::engine_outcome got = host::analysis_session(scanner).engine(true);
    EXPECT_EQ(got.code, 0u);
    if (got.code != 0) return s;

    const host::paper_format& f = host::format_of(params.paper);
    const std::vector<host::window_truth> truths =
        host::window_truths(host::make_scene(params), host::probe_windows(host::probe_table::engine, int(f.destination)));
    double sum = 0;
    for (const host::probe_record& r : got.probes) {
        if (r.code != 0 || r.entry < 0) continue;
        const host::window_truth& t = truths[static_cast<std::size_t>(r.entry)];
        if (!t.found) continue;
        const double error = std::fabs(r.position - t.edge_px);
        s.worst_probe_px = std::max(s.worst_probe_px, error);
        sum += error;
        ++s.probes;
    }
    s.mean_probe_px = s.probes > 0 ? sum / s.probes : 0;
    const host::engine_outcome want = host::expected_engine(truths, 1);
    EXPECT_EQ(want.code, 0u);
    if (want.code == 0 && got.result) {
        const std::vector<int> a = fields_of(*got.result), b = fields_of(*want.result);
        for (std::size_t i = 0; i < a.size(); ++i) s.worst_field_lsb = std::max(s.worst_field_lsb, std::abs(a[i] - b[i]));
    }
    return s;
}

host::chart_params chart_at(int dpi, host::paper p, unsigned seed) {
    host::chart_params params;
    params.paper = p;
    params.mis = {0.8, -0.6, 0.2, -0.15, 0.8};
    // The scanner's blur is its optics': the same on the sheet whatever the
    // pixel size.
    params.scan.blur_sigma_px = 1.2 * dpi / 600.0;
    params.scan.noise_sigma = 2.0;
    params.scan.toner = 25;
    params.scan.paper_level = 235;
    params.scan.background = 35;
    params.scan.seed = seed;
    return params;
}

struct placed_case {
    double bed_mm, tilt_deg;
    int rotate;
    host::paper paper;
};

const placed_case placements[] = {
    {3, 0.0, 0, host::paper::a3},          {12, 0.35, 0, host::paper::a3},
    {6, -1.0, 0, host::paper::a3},         {8, 1.0, 180, host::paper::a3},
    {5, -0.6, 90, host::paper::ledger_11x17}, {7, 0.8, 270, host::paper::a3},
};

void run_sweep(int dpi, double probe_limit_px, int field_limit_lsb) {
    double worst = 0, mean_sum = 0;
    int worst_field = 0, n = 0;
    unsigned seed = 100;
    for (const placed_case& c : placements) {
        const std::string where = std::to_string(dpi) + " dpi, bed " + std::to_string(c.bed_mm) + " mm, tilt " +
                                  std::to_string(c.tilt_deg) + ", rotate " + std::to_string(c.rotate) + ", " +
                                  host::format_of(c.paper).name;
        SCOPED_TRACE(where);
        const scored s = analyse_placed(chart_at(dpi, c.paper, ++seed), office_scan{c.bed_mm, c.tilt_deg, dpi, c.rotate});
        EXPECT_LE(s.worst_probe_px, probe_limit_px);
        EXPECT_LE(s.worst_field_lsb, field_limit_lsb);
        EXPECT_GE(s.probes, 22);
        worst = std::max(worst, s.worst_probe_px);
        worst_field = std::max(worst_field, s.worst_field_lsb);
        mean_sum += s.mean_probe_px;
        ++n;
    }
    std::printf("[ placed  ] %d dpi: probes within %.3f px (mean %.3f px), engine fields within %d LSB of truth\n", dpi,
                worst, mean_sum / n, worst_field);
}

// The accuracy the mapped windows promise: at 300 dpi every probe within
// 0.3 px (600-dpi pixels) and every engine field within 1 LSB; at 600 dpi on
// a bed with a tilt up to 1 degree, within 0.15 px.
TEST(PlacedChart, At300DpiProbesWithinAThirdOfAPixel) { run_sweep(300, 0.3, 1); }
TEST(PlacedChart, At600DpiProbesWithinAbout0_15Px) { run_sweep(600, 0.15, 1); }
// Measured, with the limits they hold with some room.
TEST(PlacedChart, At200DpiMeasured) { run_sweep(200, 0.6, 1); }

// Bilevel scans keep their own accuracy, about half a scan pixel, which is
// 0.5 px of 600 dpi at 600 dpi and 1 px at 300 (error diffusion at 300 dpi
// measures 1.01 px: the limit allows a tenth of a scan pixel more).
TEST(PlacedChart, BilevelScansKeepHalfAScanPixel) {
    for (const int dpi : {300, 600}) {
        for (const host::bilevel_mode mode : {host::bilevel_mode::threshold, host::bilevel_mode::diffuse}) {
            SCOPED_TRACE(std::to_string(dpi) + (mode == host::bilevel_mode::threshold ? " dpi, threshold" : " dpi, diffuse"));
            const scored s = analyse_placed(chart_at(dpi, host::paper::a3, 9), office_scan{6, 0.5, dpi, 0}, mode);
            EXPECT_LE(s.worst_probe_px, 0.55 * 600 / dpi);
            EXPECT_LE(s.worst_field_lsb, 1);
            std::printf("[ placed  ] bilevel (%s) %d dpi: probes within %.3f px (mean %.3f px), fields within %d LSB\n",
                        mode == host::bilevel_mode::threshold ? "threshold" : "diffuse", dpi, s.worst_probe_px,
                        s.mean_probe_px, s.worst_field_lsb);
        }
    }
}

TEST(PlacedChart, At1200DpiMeasured) {
    // The image limit leaves 1200 dpi only a narrow bed on A3.
    const office_scan office{1, 0.1, 1200, 0};
    const scored s = analyse_placed(chart_at(1200, host::paper::a3, 5), office);
    EXPECT_LE(s.worst_probe_px, 0.15);
    EXPECT_LE(s.worst_field_lsb, 1);
    std::printf("[ placed  ] 1200 dpi: probes within %.3f px (mean %.3f px), engine fields within %d LSB of truth\n",
                s.worst_probe_px, s.mean_probe_px, s.worst_field_lsb);
}

}  // namespace
}  // namespace tovelandrix::testing
