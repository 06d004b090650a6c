// Scans with the defects real equipment and hands give (a line of dirt on the
// glass, a pen stroke, colour planes out of register, the scanner's crop, a
// photograph, the other chart), rendered with their truth and analysed by
// the command: each is analysed right or refused, and never ends with exit
// status 0 and a value more than one step off the truth.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

enum class expect { right, refused, usage };

struct defect_case {
    const char* what;
    std::vector<std::string> render;  // beyond the common blur, noise and levels
    const char* kind;                 // engine or dp
    expect outcome;
    const char* said;  // refused: a field refused; usage: part of the line
};

const defect_case defect_cases[] = {
    // The bands are 10 mm wide: the rear band's outer edge at 10 mm, its
    // inner edge at 20 mm; the front band from 277 to 287 mm (A3).
    {"bright line of 3 px in the rear band, 16 px past its edge", {"--line-mm", "10.9", "--line-px", "3", "--line-level", "250"},
     "engine", expect::right, nullptr},
    {"dark line of 3 px 24 px past the rear band", {"--line-mm", "21.0", "--line-px", "3", "--line-level", "20"}, "engine",
     expect::right, nullptr},
    {"bright line of 3 px in the front band", {"--line-mm", "278.0", "--line-px", "3", "--line-level", "250"}, "engine",
     expect::right, nullptr},
    {"bright line of 8 px in the rear band, where the outer edge's windows read it", {"--line-mm", "11.5", "--line-px", "8", "--line-level", "250"}, "engine",
     expect::refused, "h_rear[2]"},
    {"dark line of 9 px past the front band", {"--line-mm", "288.2", "--line-px", "9", "--line-level", "20"}, "engine",
     expect::refused, "h_front"},
    // v_top[1] looks down from 10 mm for the top band's inner edge (20 mm)
    // at 160 mm across.
    {"thin pen stroke 1.5 mm below the top band",
     {"--stroke-u0-mm", "155", "--stroke-v0-mm", "21.5", "--stroke-u1-mm", "170", "--stroke-v1-mm", "21.5", "--stroke-px",
      "3", "--stroke-level", "20"},
     "engine", expect::right, nullptr},
    {"thick pen stroke 1 mm below the top band",
     {"--stroke-u0-mm", "155", "--stroke-v0-mm", "21.0", "--stroke-u1-mm", "170", "--stroke-v1-mm", "21.0", "--stroke-px",
      "10", "--stroke-level", "20"},
     "engine", expect::refused, "v_top[1]"},
    {"colour planes 2 px out of register", {"--misregister-dx-px", "2", "--misregister-dy-px", "2"}, "engine", expect::right,
     nullptr},
    // (Cyan, magenta and yellow lie 1, 2 and 3 times the offset from the
    // black, so past the black on one side all three overlap by the offset:
    // printed black there too. Up to 2 px that moves no value by a step.)
    {"colour planes 2 px out of register the other way", {"--misregister-dx-px", "-2", "--misregister-dy-px", "1.5"},
     "engine", expect::right, nullptr},
    {"1.5 mm cut off the top", {"--crop-top-mm", "1.5"}, "engine", expect::usage,
     "the top edge of the sheet is not in the scan (cropped by the scanner?)"},
    {"0.8 mm cut off the rear side", {"--crop-rear-mm", "0.8"}, "engine", expect::usage,
     "the rear edge of the sheet is not in the scan"},
    {"a photograph 3 degrees off square",
     {"--perspective-deg", "3", "--bed", "20", "--background", "40", "--dpi", "300"}, "engine", expect::usage,
     "the sheet is not flat on the glass, or seen in perspective (a photograph?)"},
    {"the DP chart given to engine", {}, "dp", expect::usage, "this is the DP chart"},
};

std::vector<int> fields_of(const json& r) {
    std::vector<int> f{r["main_scale"], r["sub_scale"], r["timing"], r["center"]};
    for (int i = 0; i < 4; ++i) f.push_back(r["angle"][i]);
    for (int i = 0; i < 4; ++i) f.push_back(r["margin"][i]);
    return f;
}

TEST(TimingAdjustFieldDefects, EachIsAnalysedRightOrRefusedNeverAnsweredWrong) {
    for (const defect_case& c : defect_cases) {
        SCOPED_TRACE(c.what);
        scratch_dir dir;
        const std::string scan = dir.file("scan.png"), truth_file = dir.file("truth.json");
        std::vector<std::string> render{"render", c.kind,  "-o",     scan,          "--truth", truth_file, "--blur",
                                        "1.2",    "--noise", "2",    "--toner",     "30",      "--paper-level", "230",
                                        "--du-mm", "0.7",  "--dv-mm", "-0.4", "--skew-mrad", "1.5"};
        if (std::string(c.kind) == "dp") render.resize(render.size() - 2);  // the DP chart's sheet is skewed otherwise
        render.insert(render.end(), c.render.begin(), c.render.end());
        const program_result made = run_program(render);
        ASSERT_EQ(made.exit_status, 0) << made.err;

        const program_result r = run_program({"engine", scan, "--json", "-q"});
        if (c.outcome == expect::usage) {
            EXPECT_EQ(r.exit_status, 2) << r.out;
            EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
            EXPECT_EQ(r.out, "");
            continue;
        }
        const json report = parse_report(r.out);
        check_engine_report_shape(report);
        const json truth = read_json_file(truth_file);
        if (r.exit_status == 0) {
            // Never a value more than one step off the truth.
            const std::vector<int> got = fields_of(report["result"]);
            const std::vector<int> want = fields_of(truth["expected"]["engine"]["full_chart"]["result"]);
            for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - want[i]), 1) << "field " << i;
        }
        if (c.outcome == expect::right) {
            EXPECT_EQ(r.exit_status, 0) << r.out;
            EXPECT_EQ(report["verdict"], "enter");
            continue;
        }
        EXPECT_EQ(r.exit_status, 3) << r.out;
        EXPECT_EQ(report["verdict"], "refused");
        EXPECT_FALSE(report.contains("result"));
        bool named = false;
        for (const json& f : report["check"]["refused"]) {
            named = named || f["field"].get<std::string>().rfind(c.said, 0) == 0;
        }
        EXPECT_TRUE(named) << report["check"];
        // The text says which probe and where, and gives no values.
        const program_result text = run_program({"engine", scan, "-q"});
        EXPECT_EQ(text.exit_status, 3);
        EXPECT_NE(text.out.find("  Refused     " + std::string(c.said)), std::string::npos) << text.out;
        EXPECT_EQ(text.out.find("Enter the whole number"), std::string::npos) << text.out;
    }
}

// The engine chart given to dp: refused naming the command for it.
TEST(TimingAdjustFieldDefects, EngineChartGivenToDpIsRefused) {
    scratch_dir dir;
    const std::string scan = dir.file("engine.png");
    ASSERT_EQ(run_program({"render", "engine", "-o", scan, "--blur", "1", "--noise", "2"}).exit_status, 0);
    const program_result r = run_program({"dp", scan, scan, "--json", "-q"});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("this is no DP chart"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("timing-adjust engine"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

}  // namespace
}  // namespace timing_adjust_tests
