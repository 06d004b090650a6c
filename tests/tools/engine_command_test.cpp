// timing-adjust engine on rendered charts whose exact edges are known: the
// JSON report, the table, the exit status, the trace on standard error and
// the overlay picture.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bad_files.h"
#include "png_pixels.h"
#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

const std::vector<int> full_chart_order{12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                        12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};

std::string group_of_engine_entry(int entry, bool first_probe) {
    if (first_probe) return "DESTINATION";
    if (entry == 0) return "SET_DIR";
    if (entry <= 5) return "H_REAR";
    if (entry <= 11) return "V_TOP";
    if (entry <= 16) return "H_FRONT";
    return "V_BOTTOM";
}

json truth_window(const json& truth, int row, int entry) {
    for (const json& w : truth["windows"]) {
        if (w["table"] == "engine" && w["row"] == row && w["entry"] == entry) return w["window"];
    }
    ADD_FAILURE() << "no engine window row " << row << " entry " << entry;
    return json::array();
}

void check_full_chart(const std::string& scan, const std::string& truth_file, int destination) {
    const program_result r = run_program({"engine", scan, "--json"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "a successful analysis traces nothing";
    const json report = parse_report(r.out);
    check_engine_report_shape(report);
    const json truth = read_json_file(truth_file);
    const json& expected = truth["expected"]["engine"]["full_chart"];

    EXPECT_EQ(report["scan"], scan);
    EXPECT_EQ(report["code"], 0);
    EXPECT_EQ(report["edge_info"]["destination"], destination);
    EXPECT_EQ(report["edge_info"], expected["edge_info"]);
    EXPECT_EQ(report["result"], expected["result"]);
    EXPECT_EQ(report["trace"], json::array());

    EXPECT_EQ(probe_entries(report["probes"]), full_chart_order);
    for (std::size_t i = 0; i < report["probes"].size(); ++i) {
        const json& p = report["probes"][i];
        const int entry = p["entry"].get<int>();
        // The destination probe always uses row 0; the rest the paper's row.
        EXPECT_EQ(p["window"], truth_window(truth, i == 0 ? 0 : destination, entry)) << "entry " << entry;
        EXPECT_EQ(p["group"], group_of_engine_entry(entry, i == 0)) << "entry " << entry;
        EXPECT_EQ(p["code"], 0);
    }
    check_engine_positions_follow_probes(report);
}

TEST(TimingAdjustEngine, A3ChartReportsTheLibrarysValuesOnTheTrueEdges) {
    check_full_chart(chart_file("engine-a3.pgm"), chart_file("engine-a3.json"), 0);
}

TEST(TimingAdjustEngine, LedgerChartIsFoundAndUsesItsOwnWindows) {
    check_full_chart(chart_file("engine-11x17.pgm"), chart_file("engine-11x17.json"), 1);
    const json report = parse_report(run_program({"engine", chart_file("engine-11x17.pgm"), "--json"}).out);
    // Entry 14 of the 11 x 17 in row starts at 6071 (the A3 row: 6425).
    for (const json& p : report["probes"]) {
        if (p["entry"] == 14) {
            EXPECT_EQ(p["window"], json({6071, 591, 591, 32}));
        }
        if (p["entry"] == 12) {
            EXPECT_EQ(p["window"], json({5906, 591, 1110, 32}));
        }
    }
}

TEST(TimingAdjustEngine, ReducedSetProbesSevenWindows) {
    const program_result r = run_program({"engine", chart_file("engine-a3.pgm"), "--reduced", "--json"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const json report = parse_report(r.out);
    check_engine_report_shape(report);
    const json truth = read_json_file(chart_file("engine-a3.json"));
    const json& expected = truth["expected"]["engine"]["reduced"];
    EXPECT_EQ(probe_entries(report["probes"]), (std::vector<int>{12, 0, 1, 6, 7, 8, 12}));
    EXPECT_EQ(report["reduced"], true);
    // The places the reduced set fills hold the expected positions; the
    // others were not measured and are null.
    json edge_info = expected["edge_info"];
    for (int i = 3; i < 6; ++i) edge_info["v_top"][i] = nullptr;
    edge_info["v_bottom"] = json({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr});
    for (int i = 1; i < 5; ++i) edge_info["h_front"][i] = edge_info["h_rear"][i] = nullptr;
    EXPECT_EQ(report["edge_info"], edge_info);
    // Only main_scale, timing and center are determined by the reduced set.
    json result = expected["result"];
    result["sub_scale"] = result["angle"] = result["margin"] = nullptr;
    EXPECT_EQ(report["result"], result);

    const program_result text = run_program({"engine", chart_file("engine-a3.pgm"), "--reduced"});
    ASSERT_EQ(text.exit_status, 0) << text.err;
    for (const char* shown : {"main_scale", "timing", "center"}) {
        EXPECT_NE(text.out.find("  " + std::string(shown) + " "), std::string::npos) << text.out;
    }
    for (const char* hidden : {"  sub_scale ", "  angle[0] ", "  margin[0] "}) {
        EXPECT_EQ(text.out.find(hidden), std::string::npos) << hidden << "\n" << text.out;
    }
    EXPECT_NE(text.out.find("  v_bottom        -      -      -      -      -      -"), std::string::npos) << text.out;
}

// A photo-like page of the A3 sheet's size: smooth waves of mid gray, with
// the paper's white along its first row and column so that it is taken as
// the machine's frame.
void write_photo_pgm(const std::string& path) {
    constexpr int width = 7016;
    constexpr int height = 9921;
    std::string pixels(static_cast<std::size_t>(width) * height, '\xf0');
    for (int y = 8; y < height; ++y) {
        for (int x = 8; x < width; ++x) {
            const double v = 128 + 70 * std::sin(x / 310.0) * std::cos(y / 470.0) + 20 * std::sin((x + y) / 97.0);
            pixels[static_cast<std::size_t>(y) * width + x] = static_cast<char>(static_cast<int>(v));
        }
    }
    write_file(path, "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" + pixels);
}

// A failed analysis says on the terminal what the PDF report says to check,
// under the line of the probe that failed. A scan whose first windows find
// nothing is told apart: a blank page, a photo (a chart centimetres off its
// place: placement_command_test.cpp).
TEST(TimingAdjustEngine, FailuresPrintWhatToCheck) {
    scratch_dir dir;
    write_white_pgm(dir.file("blank.pgm"), 7016, 9921);
    write_photo_pgm(dir.file("photo.pgm"));
    struct hint_case {
        std::string scan;
        std::string hint;
        std::string not_said;  // a hint for another cause, which must not appear
    };
    const std::vector<hint_case> cases{
        {chart_file("engine-turned.pgm"), "  Hint        Check how the sheet lay: the orientation mark must be near",
         "The scan looks"},
        {dir.file("blank.pgm"), "  Hint        The scan looks blank: almost no pixel is dark.", "off its place"},
        {dir.file("photo.pgm"), "  Hint        The scan looks like a photo, not the chart", "blank"},
    };
    for (const hint_case& c : cases) {
        SCOPED_TRACE(c.scan);
        const program_result r = run_program({"engine", c.scan, "-q", "--frame", "machine"});
        EXPECT_EQ(r.exit_status, 3) << r.err;
        const std::size_t stopped = r.out.find("  Stopped at  ");
        const std::size_t hint = r.out.find(c.hint);
        EXPECT_NE(hint, std::string::npos) << r.out;
        EXPECT_LT(stopped, hint) << r.out;
        EXPECT_EQ(r.out.find(c.not_said), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST(TimingAdjustEngine, FullChartReportIsNotReduced) {
    const json report = parse_report(run_program({"engine", chart_file("engine-a3.pgm"), "--json"}).out);
    EXPECT_EQ(report["reduced"], false);
    EXPECT_TRUE(report["result"]["sub_scale"].is_number_integer());
}

// The value printed after a name at the start of a line of the table.
long table_value(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        long value = 0;
        if (words >> first && first == name && words >> value) return value;
    }
    ADD_FAILURE() << "no line for " << name << " in\n" << text;
    return 0;
}

std::vector<long> table_values(const std::string& text, const std::string& name) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first != name) continue;
        std::vector<long> values;
        long v = 0;
        while (words >> v) values.push_back(v);
        return values;
    }
    ADD_FAILURE() << "no line for " << name;
    return {};
}

TEST(TimingAdjustEngine, TableShowsTheSameNumbersAsTheJson) {
    const std::string scan = chart_file("engine-a3.pgm");
    const json report = parse_report(run_program({"engine", scan, "--json"}).out);
    const program_result r = run_program({"engine", scan});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find("297 x 420 mm"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("UTL_LIB_ADJUST_OK"), std::string::npos);
    for (const char* group : {"v_top", "v_bottom", "h_front", "h_rear"}) {
        EXPECT_EQ(table_values(r.out, group), report["edge_info"][group].get<std::vector<long>>()) << group;
    }
    const json& res = report["result"];
    for (const char* name : {"main_scale", "sub_scale", "timing", "center"}) {
        EXPECT_EQ(table_value(r.out, name), res[name].get<long>()) << name;
    }
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(table_value(r.out, "angle[" + std::to_string(i) + "]"), res["angle"][i].get<long>());
        EXPECT_EQ(table_value(r.out, "margin[" + std::to_string(i) + "]"), res["margin"][i].get<long>());
    }
    // Units with every value: tenths of a percent for scales, of a millimetre for the rest.
    EXPECT_NE(r.out.find("x 0.1 %"), std::string::npos);
    EXPECT_NE(r.out.find("x 0.1 mm"), std::string::npos);
}

const char* const set_dir_trace = "utl_lib_adjust_engine_timing::analyze_edge_info check_original_set_dir -ERR-\n";

TEST(TimingAdjustEngine, TurnedChartFailsWithCodeTraceAndStatus3) {
    const program_result r = run_program({"engine", chart_file("engine-turned.pgm"), "--json"});
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.err, set_dir_trace) << "the trace line on standard error, unchanged";
    const json report = parse_report(r.out);
    check_engine_report_shape(report);
    EXPECT_EQ(report["code"], 42);
    EXPECT_EQ(report["code_name"], "UTL_LIB_ADJUST_ERR_SET_DIR");
    EXPECT_FALSE(report.contains("result"));
    EXPECT_EQ(report["trace"], json({set_dir_trace}));
    ASSERT_EQ(report["probes"].size(), 2u);
    const json& destination = report["probes"][0];
    const json& set_dir = report["probes"][1];
    EXPECT_EQ(destination["group"], "DESTINATION");
    EXPECT_EQ(destination["code"], 0);
    EXPECT_EQ(set_dir["group"], "SET_DIR");
    EXPECT_EQ(set_dir["entry"], 0);
    EXPECT_NE(set_dir["code"], 0);
    EXPECT_TRUE(set_dir["position_tenths"].is_null());
    // Only the destination probe's position was measured; the rest is null.
    const json& e = report["edge_info"];
    EXPECT_EQ(e["h_front"][0].get<long>(), destination["position_tenths"].get<long>() / 10);
    EXPECT_EQ(e["v_top"], json({nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}));
    EXPECT_EQ(e["h_rear"], json({nullptr, nullptr, nullptr, nullptr, nullptr}));

    const program_result text = run_program({"engine", chart_file("engine-turned.pgm")});
    EXPECT_EQ(text.exit_status, 3);
    EXPECT_EQ(text.err, set_dir_trace);
    EXPECT_NE(text.out.find("42 UTL_LIB_ADJUST_ERR_SET_DIR"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("SET_DIR probe, entry 0, window at x 3260, y 1583, 472 x 8 pixels"), std::string::npos)
        << text.out;
}

// Picture coordinates of a scan point: the overlay reduces a 9921-pixel-long
// scan by 5 to fit 2000 pixels.
constexpr int reduction = 5;

rgb pixel_at_scan(const rgb_picture& p, double x, double y) {
    return p.at(static_cast<int>(x / reduction), static_cast<int>(y / reduction));
}

TEST(TimingAdjustEngine, OverlayShowsTheFailedWindowInRed) {
    scratch_dir dir;
    const std::string picture_path = dir.file("turned.png");
    const program_result r =
        run_program({"engine", chart_file("engine-turned.pgm"), "--overlay", picture_path, "--json"});
    EXPECT_EQ(r.exit_status, 3);
    const rgb_picture p = read_png_rgb(picture_path);
    ASSERT_GT(p.width, 0);
    // The scan, reduced to 1403 x 1985, with the legend panel to its right.
    EXPECT_GT(p.width, 1403 + 400);
    EXPECT_GE(p.height, 1985);
    // The set-direction window (3260, 1583, 472 x 8) is red.
    EXPECT_TRUE(dominated_by_red(pixel_at_scan(p, 3260 + 236, 1583 + 4)));
    // Plain paper far from every window is a dimmed gray: not white.
    const rgb paper = pixel_at_scan(p, 2000, 5000);
    EXPECT_TRUE(is_gray(paper));
    EXPECT_LT(paper.r, 230);
    EXPECT_GT(paper.r, 100);
}

TEST(TimingAdjustEngine, OverlayDrawsEachGroupInItsColour) {
    scratch_dir dir;
    const std::string picture_path = dir.file("a3.png");
    const program_result r = run_program({"engine", chart_file("engine-a3.pgm"), "--overlay", picture_path});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_NE(r.out.find(picture_path), std::string::npos) << "the table names the picture";
    const rgb_picture p = read_png_rgb(picture_path);
    ASSERT_GT(p.width, 0);
    // Inside windows, away from the edge line: V_TOP entry 7 (3780, 236, 32 x 472)
    // green, H_REAR entry 4 (0, 4724, 591 x 32) blue, V_BOTTOM entry 18
    // (3780, 9213, 32 x 472) magenta, H_FRONT entry 15 (6425, 4724, 591 x 32) orange.
    const rgb v_top = pixel_at_scan(p, 3796, 300);
    EXPECT_TRUE(v_top.g > v_top.r + 40 && v_top.g > v_top.b + 40) << v_top.r << " " << v_top.g << " " << v_top.b;
    const rgb h_rear = pixel_at_scan(p, 100, 4740);
    EXPECT_TRUE(h_rear.b > h_rear.r + 40 && h_rear.b > h_rear.g + 40) << h_rear.r << " " << h_rear.g << " " << h_rear.b;
    const rgb v_bottom = pixel_at_scan(p, 3796, 9300);
    EXPECT_TRUE(v_bottom.r > v_bottom.g + 40 && v_bottom.b > v_bottom.g + 40);
    const rgb h_front = pixel_at_scan(p, 6900, 4740);
    EXPECT_TRUE(h_front.r > h_front.g && h_front.g > h_front.b + 20);
    // No window failed: nothing on the scan is ringed in red near the windows probed.
    EXPECT_FALSE(dominated_by_red(pixel_at_scan(p, 3260 + 236, 1583 + 4)));
}

TEST(TimingAdjustEngine, UnwritableOverlayIsAUsageErrorWithoutPartialJson) {
    const std::string picture_path = "/nonexistent-folder/overlay.png";
    const program_result r = run_program({"engine", chart_file("engine-a3.pgm"), "--overlay", picture_path, "--json"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count_lines(r.err), 1);
    EXPECT_NE(r.err.find(picture_path), std::string::npos) << r.err;
}

// The overlay drawing is a module loaded only when a picture is drawn: a
// copy of the program without it still analyses, and asking it for a
// picture is one clear error naming the module, with nothing written.
TEST(TimingAdjustEngine, OverlayModuleIsNeededOnlyForPictures) {
    scratch_dir dir;
    const std::string copy = program_without_modules(dir);

    const program_result plain = run_program_at(copy, {"engine", chart_file("engine-a3.pgm"), "--json"});
    EXPECT_EQ(plain.exit_status, 0) << plain.err;
    EXPECT_EQ(plain.out, run_program({"engine", chart_file("engine-a3.pgm"), "--json"}).out);

    const std::string picture_path = dir.file("overlay.png");
    const program_result r =
        run_program_at(copy, {"engine", chart_file("engine-a3.pgm"), "--overlay", picture_path, "--json"});
    EXPECT_EQ(r.exit_status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(count_lines(r.err), 1);
    EXPECT_NE(r.err.find("timing-adjust-overlay.so"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(picture_path));
}

}  // namespace
}  // namespace timing_adjust_tests
