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

}  // namespace
}  // namespace timing_adjust_tests
