// Engine scans from anywhere: charts laid on a flatbed's bed (margin, tilt,
// resolution, quarter turn) analysed by the command as a user runs it, and
// scored against the same chart in the machine's frame; scans trimmed to the
// sheet, taken as the machine's frame only at their paper's size; every
// refusal of a scan whose sheet cannot be placed.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "drawn_sheet.h"
#include "gray_image.h"
#include "office_scan.h"
#include "program_run.h"
#include "report_checks.h"

namespace {

using timing_adjust_tests::keep_for_schema_check;
using timing_adjust_tests::parse_report;
using timing_adjust_tests::program_result;
using timing_adjust_tests::run_program;
using timing_adjust_tests::scratch_dir;
using tovelandrix::host::chart_params;
using tovelandrix::host::office_scan;

// A PGM states no resolution: the command takes it from the sheet's size.
void write_pgm(const tovelandrix::host::gray_image& image, const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    std::fprintf(f, "P5\n%d %d\n255\n", image.width(), image.height());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width()));
    for (int y = 0; y < image.height(); ++y) {
        image.read_block(0, y, image.width(), 1, row.data());
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
}

chart_params chart() {
    chart_params p;
    p.mis.du_mm = 0.4;
    p.mis.dv_mm = -0.3;
    p.mis.main_scale_pct = 0.05;
    p.scan.blur_sigma_px = 1.0;
    p.scan.noise_sigma = 2.0;
    p.scan.toner = 20;
    p.scan.paper_level = 235;
    p.scan.background = 40;  // a dark bed
    return p;
}

std::string render(const scratch_dir& dir, const std::string& name, const chart_params& p, const office_scan& office) {
    const std::string path = dir.file(name);
    write_pgm(*tovelandrix::host::render_office_scan_probed(p, office).image, path);
    return path;
}

nlohmann::json engine_json(const std::vector<std::string>& args) {
    std::vector<std::string> all{"engine"};
    all.insert(all.end(), args.begin(), args.end());
    all.push_back("--json");
    const program_result r = run_program(all);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return parse_report(r.out);
}

// Every engine field, as numbers in one list.
std::vector<long> engine_fields(const nlohmann::json& report) {
    std::vector<long> fields;
    const nlohmann::json& r = report.at("result");
    for (const char* name : {"main_scale", "sub_scale", "timing", "center"}) fields.push_back(r.at(name).get<long>());
    for (const char* name : {"angle", "margin"}) {
        for (const auto& v : r.at(name)) fields.push_back(v.get<long>());
    }
    return fields;
}

struct placed_case {
    const char* name;
    office_scan office;
    int undo_rotate;  // engine --rotate
};

TEST(PlacementCommand, ChartsOnABedGiveTheMachineFramesAnswerWithinOneStep) {
    scratch_dir dir;
    const chart_params p = chart();
    const std::vector<long> truth =
        engine_fields(engine_json({render(dir, "machine.pgm", p, office_scan{})}));
    const placed_case cases[] = {
        {"bed, square, 600 dpi", {4, 0, 600, 0}, 0},
        {"bed, tilted 1 degree, 600 dpi", {5, 1.0, 600, 0}, 0},
        {"bed, tilted -0.6 degree, 600 dpi", {5, -0.6, 600, 0}, 0},
        {"bed, square, 300 dpi", {6, 0, 300, 0}, 0},
        {"bed, tilted 0.5 degree, 300 dpi", {6, 0.5, 300, 0}, 0},
        {"bed, tilted -1 degree, 300 dpi", {6, -1.0, 300, 0}, 0},
        {"turned 90, 300 dpi", {5, 0.3, 300, 90}, 270},
        {"turned 180, 600 dpi", {5, -0.4, 600, 180}, 180},
        {"turned 270, 300 dpi", {5, 0.2, 300, 270}, 90},
    };
    for (const placed_case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string scan = render(dir, "placed.pgm", p, c.office);
        std::vector<std::string> args{scan};
        if (c.undo_rotate != 0) args.insert(args.end(), {"--rotate", std::to_string(c.undo_rotate)});
        const nlohmann::json report = engine_json(args);
        const nlohmann::json& placement = report.at("placement");
        EXPECT_EQ(placement.at("frame"), "sheet found");
        EXPECT_EQ(placement.at("dpi"), c.office.dpi);
        EXPECT_EQ(placement.at("dpi_source"), "sheet");
        EXPECT_EQ(placement.at("rotate"), c.undo_rotate);
        EXPECT_NEAR(placement.at("angle_mrad").get<double>(), c.office.tilt_deg * 3.14159265358979 / 180 * 1000,
                    1.0);
        const std::vector<long> fields = engine_fields(report);
        ASSERT_EQ(fields.size(), truth.size());
        for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_NEAR(fields[i], truth[i], 1) << "field " << i;
    }
}

// A scan rendered by `render` on a bed, tilted, at a resolution and turned,
// written in the format its name says (stating its resolution), analysed by
// `engine` with the turn that undoes the written one, is scored against the
// render's truth, which stays in the machine frame: every probe's edge in
// 600-dpi pixels, and every field as the library gives it on the true edges.
TEST(PlacementCommand, RenderedOfficeScansAgreeWithTheirTruth) {
    scratch_dir dir;
    struct office_case {
        const char* file;
        const char* bed;
        const char* tilt;
        int dpi;
        int rotate;
        const char* frame;
        double probe_px;  // as accurate as the resolution allows
    } cases[] = {
        {"bed-300-turned-90.png", "8", "0.7", 300, 90, "sheet found", 0.3},
        {"bed-300-turned-180.pdf", "5", "-0.5", 300, 180, "sheet found", 0.3},
        {"bed-600-tilted.tif", "6", "1.0", 600, 0, "sheet found", 0.15},
        {"machine-frame-300-turned-270.tif", "0", "0", 300, 270, "machine", 0.3},
    };
    for (const office_case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string scan = dir.file(c.file), truth_file = dir.file("truth.json");
        const std::string blur = std::to_string(1.2 * c.dpi / 600);
        const program_result rendered = run_program(
            {"render", "engine", "-o", scan, "--truth", truth_file, "--dv-mm", "0.6", "--du-mm", "-0.4",
             "--main-scale-pct", "0.1", "--skew-mrad", "0.5", "--blur", blur, "--noise", "2", "--toner", "25",
             "--paper-level", "235", "--background", "35", "--bed", c.bed, "--tilt-deg", c.tilt, "--dpi",
             std::to_string(c.dpi), "--rotate", std::to_string(c.rotate)});
        ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
        EXPECT_NE(rendered.out.find(", " + std::to_string(c.dpi) + " dpi)"), std::string::npos) << rendered.out;
        std::ifstream in(truth_file);
        const nlohmann::json truth = nlohmann::json::parse(in);
        EXPECT_EQ(truth.at("image").at("dpi"), 600);

        const int undo = (360 - c.rotate) % 360;
        std::vector<std::string> args{scan};
        if (undo != 0) args.insert(args.end(), {"--rotate", std::to_string(undo)});
        const nlohmann::json report = engine_json(args);
        const nlohmann::json& placement = report.at("placement");
        EXPECT_EQ(placement.at("frame"), c.frame);
        EXPECT_EQ(placement.at("dpi"), c.dpi);
        EXPECT_EQ(placement.at("dpi_source"), "file");
        EXPECT_EQ(placement.at("rotate"), undo);

        const nlohmann::json& want = truth.at("expected").at("engine").at("full_chart").at("result");
        for (const char* name : {"main_scale", "sub_scale", "timing", "center"}) {
            EXPECT_NEAR(report.at("result").at(name).get<long>(), want.at(name).get<long>(), 1) << name;
        }
        for (const char* name : {"angle", "margin"}) {
            for (int i = 0; i < 4; ++i) {
                EXPECT_NEAR(report.at("result").at(name).at(i).get<long>(), want.at(name).at(i).get<long>(), 1)
                    << name << "[" << i << "]";
            }
        }
        int scored = 0;
        for (const nlohmann::json& probe : report.at("probes")) {
            if (probe.at("position_tenths").is_null()) continue;
            for (const nlohmann::json& w : truth.at("windows")) {
                if (w.at("window") != probe.at("window") || w.at("edge_dir") != probe.at("edge_dir") ||
                    w.at("edge_px").is_null()) {
                    continue;
                }
                // Positions are whole tenths of a pixel.
                EXPECT_NEAR(probe.at("position_tenths").get<double>() / 10, w.at("edge_px").get<double>(),
                            c.probe_px + 0.1)
                    << "window " << probe.at("window");
                ++scored;
                break;
            }
        }
        EXPECT_GE(scored, 20);
    }
}

TEST(PlacementCommand, AMachineFrameScanAtAnotherResolutionIsScaled) {
    scratch_dir dir;
    const chart_params p = chart();
    const std::vector<long> truth = engine_fields(engine_json({render(dir, "machine.pgm", p, office_scan{})}));
    const nlohmann::json report = engine_json({render(dir, "machine300.pgm", p, office_scan{0, 0, 300, 0})});
    EXPECT_EQ(report.at("placement").at("frame"), "machine");
    EXPECT_EQ(report.at("placement").at("dpi"), 300);
    EXPECT_EQ(report.at("placement").at("dpi_source"), "image size");
    const std::vector<long> fields = engine_fields(report);
    for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_NEAR(fields[i], truth[i], 1) << "field " << i;
}

std::string cut_off_line(const std::string& side) {
    return "the " + side + " edge of the sheet is not in the scan (cropped by the scanner?): scan the whole sheet "
           "with a margin around it";
}

// A scanner that trims its image to the sheet: the chart rendered on a bed
// (square), the image cut to the sheet's outline (its partly covered border
// pixels kept), less `trim_mm` more on each side of the file's image (top,
// left, bottom, right), plus `extra_px` of the bed at its bottom and right.
// Taken as the machine's frame only at its paper's size; cut into the sheet
// by half a millimetre or more, it is refused naming the side of the sheet
// cut off, whichever way the file was turned.
TEST(PlacementCommand, AScanTrimmedToTheSheetIsTheMachinesFrameOnlyAtItsPapersSize) {
    scratch_dir dir;
    const chart_params p = chart();
    struct trim_case {
        const char* name;
        int dpi;
        int rotate;  // the file written turned clockwise; analysed turned back
        std::array<double, 4> trim_mm;
        int extra_px;
        std::vector<std::string> options;
        const char* side;  // "" accepted
    } cases[] = {
        {"600 dpi, the sheet's size", 600, 0, {0, 0, 0, 0}, 0, {}, ""},
        {"300 dpi, the sheet's size", 300, 0, {0, 0, 0, 0}, 0, {}, ""},
        {"300 dpi, 2 px of bed more", 300, 0, {0, 0, 0, 0}, 2, {}, ""},
        {"300 dpi, 2 px less", 300, 0, {0, 0, 2 * 25.4 / 300, 2 * 25.4 / 300}, 0, {}, ""},
        {"300 dpi, 0.5 mm off the top", 300, 0, {0.5, 0, 0, 0}, 0, {}, "top"},
        {"300 dpi, 3 mm off the top", 300, 0, {3, 0, 0, 0}, 0, {}, "top"},
        {"300 dpi, 0.5 mm off the rear", 300, 0, {0, 0.5, 0, 0}, 0, {}, "rear"},
        {"300 dpi, 3 mm off the rear", 300, 0, {0, 3, 0, 0}, 0, {}, "rear"},
        {"300 dpi, 0.5 mm off the bottom", 300, 0, {0, 0, 0.5, 0}, 0, {}, "bottom"},
        {"300 dpi, 3 mm off the front", 300, 0, {0, 0, 0, 3}, 0, {}, "front"},
        {"300 dpi, 0.5 mm off the top, --dpi", 300, 0, {0.5, 0, 0, 0}, 0, {"--dpi", "300"}, "top"},
        {"600 dpi, 0.5 mm off the rear", 600, 0, {0, 0.5, 0, 0}, 0, {}, "rear"},
        {"150 dpi, 1 mm off the top", 150, 0, {1, 0, 0, 0}, 0, {}, "top"},
        {"turned 90, 3 mm off the top", 300, 90, {0, 0, 0, 3}, 0, {}, "top"},
        {"turned 90, 3 mm off the rear", 300, 90, {3, 0, 0, 0}, 0, {}, "rear"},
        {"turned 270, 0.5 mm off the front", 300, 270, {0.5, 0, 0, 0}, 0, {}, "front"},
        {"0.5 mm off the rear, --frame machine", 300, 0, {0, 0.5, 0, 0}, 0, {"--frame", "machine"}, ""},
    };
    std::vector<long> truth;
    for (const trim_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto scan = tovelandrix::host::render_office_scan_probed(p, office_scan{5, 0, c.dpi, c.rotate});
        // The sheet's outline in the file's image.
        double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
        for (const auto m : {tovelandrix::host::plane_point{0, 0}, tovelandrix::host::plane_point{7015.75, 9921.26}}) {
            const auto at = scan.truth.image_of_machine(m);
            x0 = std::min(x0, at.x), y0 = std::min(y0, at.y), x1 = std::max(x1, at.x), y1 = std::max(y1, at.y);
        }
        const double px_mm = c.dpi / 25.4;
        const int left = static_cast<int>(std::floor(x0) + std::lround(c.trim_mm[1] * px_mm));
        const int top = static_cast<int>(std::floor(y0) + std::lround(c.trim_mm[0] * px_mm));
        const int right = static_cast<int>(std::ceil(x1) - std::lround(c.trim_mm[3] * px_mm)) + c.extra_px;
        const int bottom = static_cast<int>(std::ceil(y1) - std::lround(c.trim_mm[2] * px_mm)) + c.extra_px;
        std::vector<std::uint8_t> px(static_cast<std::size_t>(right - left) * (bottom - top));
        scan.image->read_block(left, top, right - left, bottom - top, px.data());
        const std::string path = dir.file("trimmed.pgm");
        write_pgm(*tovelandrix::host::gray_image::from_pixels(right - left, bottom - top, std::move(px)), path);

        std::vector<std::string> args{"engine", path};
        if (c.rotate != 0) args.insert(args.end(), {"--rotate", std::to_string(360 - c.rotate)});
        args.insert(args.end(), c.options.begin(), c.options.end());
        if (*c.side != '\0') {
            const program_result r = run_program(args);
            EXPECT_EQ(r.exit_status, 2) << r.out;
            EXPECT_EQ(r.err, "timing-adjust: " + path + ": " + cut_off_line(c.side) + "\n");
            EXPECT_TRUE(r.out.empty()) << r.out;
            continue;
        }
        args.erase(args.begin());
        const nlohmann::json report = engine_json(args);
        EXPECT_EQ(report.at("placement").at("frame"), "machine");
        // The trimmed scan's answer is the untrimmed one's on its bed (no
        // more than the rounding of a pixel off), unless the user said the
        // image was the frame.
        if (!c.options.empty()) continue;
        if (truth.empty()) truth = engine_fields(engine_json({render(dir, "bed.pgm", p, office_scan{5, 0, 600, 0})}));
        const std::vector<long> fields = engine_fields(report);
        ASSERT_EQ(fields.size(), truth.size());
        for (std::size_t i = 0; i < fields.size(); ++i) EXPECT_NEAR(fields[i], truth[i], 1) << "field " << i;
    }
}

// A sheet photographed a few degrees off square: its far side shorter, so
// that no rotation and scale maps the windows onto it.
TEST(PlacementCommand, ASheetSeenInPerspectiveIsRefused) {
    scratch_dir dir;
    constexpr int dpi = 200;
    const double w = 297 / 25.4 * dpi, h = 420 / 25.4 * dpi;
    const std::string path = dir.file("photo.pgm");
    write_pgm(*testing_support::draw_sheet(testing_support::perspective_sheet(static_cast<int>(w) + 120,
                                                                              static_cast<int>(h) + 120, 60, 60, w, h,
                                                                              0.03)),
              path);
    const program_result r = run_program({"engine", path});
    EXPECT_EQ(r.exit_status, 2) << r.out;
    EXPECT_EQ(r.err, "timing-adjust: " + path + ": the sheet is not flat on the glass, or seen in perspective (a photograph?): scan it on "
                            "a scanner\n");
    EXPECT_TRUE(r.out.empty()) << r.out;
}

TEST(PlacementCommand, ScansWhoseSheetCannotBePlacedAreRefusedInOneLine) {
    scratch_dir dir;
    chart_params white_lid = chart();
    white_lid.scan.background = white_lid.scan.paper_level;
    struct refusal {
        const char* name;
        chart_params params;
        office_scan office;
        std::vector<std::string> options;
        const char* says;
    } refusals[] = {
        {"white lid on white paper", white_lid, {6, 0, 600, 0}, {}, "--frame machine"},
        {"tilted 3 degrees", chart(), {10, 3.0, 300, 0}, {}, "straighten it"},
        {"landscape", chart(), {5, 0, 300, 90}, {}, "--rotate 90 or --rotate 270"},
        {"not at the resolution named", chart(), {5, 0, 300, 0}, {"--dpi", "400"}, "fits neither paper at 400 dpi"},
    };
    for (const refusal& c : refusals) {
        SCOPED_TRACE(c.name);
        const std::string scan = render(dir, "refused.pgm", c.params, c.office);
        std::vector<std::string> args{"engine", scan};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const program_result r = run_program(args);
        EXPECT_EQ(r.exit_status, 2) << r.out;
        EXPECT_EQ(timing_adjust_tests::count_lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(scan), std::string::npos) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty()) << r.out;
    }
}

TEST(PlacementCommand, ASheetCutOffByTheBorderIsRefused) {
    scratch_dir dir;
    // The sheet on a bed, with the bed's right part and some of the sheet
    // cut away.
    const auto scan = tovelandrix::host::render_office_scan_probed(chart(), office_scan{5, 0, 300, 0}).image;
    const int keep = scan->width() - 200;
    const std::string path = dir.file("cut.pgm");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fprintf(f, "P5\n%d %d\n255\n", keep, scan->height());
    std::vector<std::uint8_t> row(static_cast<std::size_t>(keep));
    for (int y = 0; y < scan->height(); ++y) {
        scan->read_block(0, y, keep, 1, row.data());
        std::fwrite(row.data(), 1, row.size(), f);
    }
    std::fclose(f);
    const program_result r = run_program({"engine", path});
    EXPECT_EQ(r.exit_status, 2) << r.out;
    EXPECT_EQ(r.err, "timing-adjust: " + path + ": " + cut_off_line("front") + "\n");
}

TEST(PlacementCommand, ASheetTurnedOnTheMachineSaysHowToAnalyseItAnyway) {
    scratch_dir dir;
    chart_params p = chart();
    p.scan.turned_180 = true;
    const std::string scan = render(dir, "turned.pgm", p, office_scan{});
    const program_result turned = run_program({"engine", scan});
    EXPECT_EQ(turned.exit_status, 3) << turned.err;
    EXPECT_NE(turned.out.find("UTL_LIB_ADJUST_ERR_SET_DIR"), std::string::npos) << turned.out;
    EXPECT_NE(turned.out.find("--rotate 180"), std::string::npos) << turned.out;
}

// The advice for a sheet found on a bed speaks of the bed, never of the
// machine scanner's rear guide.
TEST(PlacementCommand, AdviceForASheetOnABedSpeaksOfTheBed) {
    scratch_dir dir;
    chart_params p = chart();
    p.scan.turned_180 = true;
    const std::string on_bed = render(dir, "turned-on-bed.pgm", p, office_scan{5, 0.3, 600, 0});
    const program_result bed = run_program({"engine", on_bed});
    EXPECT_EQ(bed.exit_status, 3) << bed.err;
    EXPECT_NE(bed.out.find("sheet found at"), std::string::npos) << bed.out;
    EXPECT_NE(bed.out.find("the sheet must lie flat on the bed with its leading edge at the top"), std::string::npos)
        << bed.out;
    EXPECT_EQ(bed.out.find("rear guide"), std::string::npos) << bed.out;

    const std::string machine = render(dir, "turned.pgm", p, office_scan{});
    const program_result guide = run_program({"engine", machine});
    EXPECT_EQ(guide.exit_status, 3) << guide.err;
    EXPECT_NE(guide.out.find("the sheet must lie against the rear guide"), std::string::npos) << guide.out;
    EXPECT_EQ(guide.out.find("on the bed"), std::string::npos) << guide.out;
}

TEST(PlacementCommand, BatchItemsAreEachPlacedOnTheirOwn) {
    scratch_dir dir;
    const chart_params p = chart();
    const std::string machine = render(dir, "machine.pgm", p, office_scan{});
    const std::string bed = render(dir, "bed.pgm", p, office_scan{6, 0.4, 300, 0});
    const program_result r = run_program({"engine", machine, bed, "--json", "--jobs", "2"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    keep_for_schema_check(r.out);
    const std::size_t split = r.out.find('\n');
    const nlohmann::json first = nlohmann::json::parse(r.out.substr(0, split));
    const nlohmann::json second = nlohmann::json::parse(r.out.substr(split + 1));
    EXPECT_EQ(first.at("placement").at("frame"), "machine");
    EXPECT_EQ(second.at("placement").at("frame"), "sheet found");
    const std::vector<long> a = engine_fields(first), b = engine_fields(second);
    for (std::size_t i = 0; i < a.size(); ++i) EXPECT_NEAR(a[i], b[i], 1) << "field " << i;
}

// A chart lying centimetres off its place on the glass of a scanner whose
// image is the machine's frame: the image of the paper's size shows the
// sheet moved and cut off. The analysis fails at its first windows, and the
// hint under the failure says which way the frame lies off its place.
TEST(PlacementCommand, AChartCentimetresOffItsPlaceIsToldApart) {
    struct shift_case {
        const char* name;
        bool along;   // moved later along the feed
        bool across;  // moved towards the front
    };
    const std::vector<shift_case> cases{{"later", true, false}, {"towards the front", false, true}, {"both", true, true}};
    chart_params p = chart();
    p.scan.background = p.scan.paper_level;  // the scanner's white lid around the sheet
    constexpr double bed_mm = 30;
    const auto scan = tovelandrix::host::render_office_scan(p, office_scan{bed_mm, 0, 600, 0}).image;
    const int bed_px = static_cast<int>(bed_mm * 600 / 25.4);
    const int width = scan->width() - 2 * bed_px;
    const int height = scan->height() - 2 * bed_px;
    scratch_dir dir;
    for (const shift_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The image of the paper's size whose corner lies c's way from the sheet's.
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * height);
        scan->read_block(c.across ? 0 : bed_px, c.along ? 0 : bed_px, width, height, pixels.data());
        const std::string path = dir.file("shifted.pgm");
        write_pgm(*tovelandrix::host::gray_image::from_pixels(width, height, std::move(pixels)), path);
        const program_result r = run_program({"engine", path, "-q", "--frame", "machine"});
        EXPECT_EQ(r.exit_status, 3) << r.err;
        const std::size_t hint = r.out.find("  Hint        The chart is on the scan but centimetres off its place: ");
        ASSERT_NE(hint, std::string::npos) << r.out;
        EXPECT_EQ(r.out.find(" mm past its window, later along the feed", hint) != std::string::npos, c.along) << r.out;
        EXPECT_EQ(r.out.find(" mm past its window, towards the front", hint) != std::string::npos, c.across) << r.out;
        EXPECT_EQ(r.out.find("earlier"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("towards the rear"), std::string::npos) << r.out;
    }
}

}  // namespace
