// timing-adjust render: the charts the test fixtures rendered through the
// command carry the options given, and bad outputs are refused cleanly.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

// Width and height from a binary PGM header (comment lines skipped).
std::pair<int, int> pgm_size(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string head(200, '\0');
    file.read(head.data(), static_cast<std::streamsize>(head.size()));
    std::istringstream in(head);
    std::string token;
    std::vector<int> numbers;
    in >> token;
    EXPECT_EQ(token, "P5") << path;
    while (numbers.size() < 2 && in >> token) {
        if (token[0] == '#') {
            std::getline(in, token);
            continue;
        }
        numbers.push_back(std::stoi(token));
    }
    return numbers.size() == 2 ? std::make_pair(numbers[0], numbers[1]) : std::make_pair(0, 0);
}

TEST(TimingAdjustRender, EngineChartCarriesTheGivenMisalignmentAndScan) {
    EXPECT_EQ(pgm_size(chart_file("engine-a3.pgm")), std::make_pair(7015, 9921));
    const json truth = read_json_file(chart_file("engine-a3.json"));
    EXPECT_EQ(truth["chart"], "engine");
    EXPECT_EQ(truth["paper"], "a3");
    EXPECT_EQ(truth["misalignment"], json({{"du_mm", -0.4},
                                           {"dv_mm", 0.7},
                                           {"main_scale_pct", 0.2},
                                           {"sub_scale_pct", 0.1},
                                           {"skew_mrad", 0.8}}));
    EXPECT_EQ(truth["scan"]["blur_sigma_px"], 0.8);
    EXPECT_EQ(truth["scan"]["toner"], 20);
    EXPECT_EQ(truth["scan"]["paper_level"], 240);
    EXPECT_EQ(truth["scan"]["turned_180"], false);
}

TEST(TimingAdjustRender, LedgerPaperAndTurnedSheet) {
    EXPECT_EQ(pgm_size(chart_file("engine-11x17.pgm")), std::make_pair(6600, 10200));
    EXPECT_EQ(read_json_file(chart_file("engine-11x17.json"))["destination"], 1);
    EXPECT_EQ(read_json_file(chart_file("engine-turned.json"))["scan"]["turned_180"], true);
}

TEST(TimingAdjustRender, DpWritesTheReferenceBesideTheTarget) {
    EXPECT_EQ(pgm_size(chart_file("dp-target.pgm")), std::make_pair(7015, 9921));
    EXPECT_EQ(pgm_size(chart_file("dp-target-reference.pgm")), std::make_pair(7015, 9921));
    const json truth = read_json_file(chart_file("dp.json"));
    EXPECT_EQ(truth["steps"], json({{"sub_scale_step", 1000}, {"timing_step", 4233}, {"center_step", 4233}}));
    EXPECT_EQ(truth["target"]["chart"], "dp");
    EXPECT_EQ(truth["target"]["misalignment"]["dv_mm"], 0.6);
    EXPECT_EQ(truth["target"]["misalignment"]["du_mm"], 0.5);
    EXPECT_EQ(truth["target"]["misalignment"]["sub_scale_pct"], 0.2);
    // The reference is the same chart and scan, fed without misalignment.
    EXPECT_EQ(truth["reference"]["misalignment"],
              json({{"du_mm", 0.0}, {"dv_mm", 0.0}, {"main_scale_pct", 0.0}, {"sub_scale_pct", 0.0}, {"skew_mrad", 0.0}}));
    EXPECT_EQ(truth["reference"]["scan"], truth["target"]["scan"]);
}

TEST(TimingAdjustRender, OutputsThatCannotBeWrittenAreRefused) {
    scratch_dir dir;
    const std::vector<std::vector<std::string>> cases{
        {"render", "engine", "-o", dir.file("chart.bmp")},
        {"render", "engine", "-o", dir.file("no-such-folder/chart.pgm")},
        {"render", "dp", "-o", dir.file("target.pgm"), "--steps", "1,2"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[3]);
        const program_result r = run_program(args);
        EXPECT_EQ(r.exit_status, 2);
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_FALSE(file_exists(args[3]));
    }
}

// A bed scan larger than a scan may be is refused before anything is
// drawn, not failed as an internal error: 1200 dpi of 11 x 17 in with a
// 100 mm bed is about 18000 x 25200 pixels.
TEST(TimingAdjustRender, BedScanLargerThanAScanMayBeIsRefused) {
    scratch_dir dir;
    const program_result r = run_program({"render", "engine", "-o", dir.file("bed.pgm"), "--paper", "11x17", "--bed",
                                          "100", "--dpi", "1200"});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("larger than the 24000 x 24000 accepted"), std::string::npos) << r.err;
    EXPECT_FALSE(file_exists(dir.file("bed.pgm")));
}

// The defects' options reach the render: the crop's size, the line's
// columns, the stroke on the sheet, all recorded in the truth beside the
// chart's own truth.
TEST(TimingAdjustRender, DefectsOptionsReachTheScanAndTheTruth) {
    scratch_dir dir;
    const std::string scan = dir.file("defects.pgm");
    const std::string truth_file = dir.file("defects.json");
    const program_result r =
        run_program({"render", "engine", "-o", scan, "--truth", truth_file, "--crop-top-mm", "5", "--crop-rear-mm",
                     "3", "--crop-bottom-mm", "2", "--crop-front-mm", "1", "--line-mm", "100", "--line-px", "4",
                     "--line-level", "60", "--stroke-u0-mm", "100", "--stroke-v0-mm", "200", "--stroke-u1-mm", "150",
                     "--stroke-v1-mm", "200", "--stroke-px", "8", "--stroke-level", "30"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    // 5, 3, 2 and 1 mm are 118, 71, 47 and 24 pixels.
    EXPECT_EQ(pgm_size(scan), std::make_pair(7015 - 71 - 24, 9921 - 118 - 47));
    EXPECT_NE(r.out.find("(6920 x 9756 pixels, 600 dpi)"), std::string::npos) << r.out;
    const json truth = read_json_file(truth_file);
    const json& defects = truth["defects"];
    EXPECT_EQ(defects["crop"]["top_px"], 118);
    EXPECT_EQ(defects["line"]["level"], 60);
    EXPECT_EQ(defects["stroke"]["from_mm"], json({100.0, 200.0}));
    EXPECT_EQ(defects["stroke"]["width_px"], 8.0);
    // The pixels: the line's middle, 2362.2 - 71 columns in, at level 60 on
    // every row; the stroke at (2362 .. 3543, 4724 - 118) at level 30.
    const std::string bytes = read_file(scan);
    const std::size_t header = bytes.find("255\n") + 4;
    const auto at = [&](int x, int y) {
        return static_cast<unsigned char>(bytes[header + static_cast<std::size_t>(y) * 6920 + static_cast<std::size_t>(x)]);
    };
    for (const int y : {0, 3000, 9755}) {
        EXPECT_EQ(at(2291, y), 60) << y;
        EXPECT_EQ(at(2286, y), 255) << y;
    }
    EXPECT_EQ(at(3000 - 71, 4724 - 118), 30);
    EXPECT_EQ(at(3000 - 71, 4735 - 118), 255);
    // The chart's truth is the nominal chart's, whatever the defects.
    const json& full = truth["expected"]["engine"]["full_chart"];
    ASSERT_EQ(full["code"], 0);
    for (const char* f : {"main_scale", "sub_scale", "timing", "center"}) EXPECT_EQ(full["result"][f], 0) << f;
}

}  // namespace
}  // namespace timing_adjust_tests
