// timing-adjust dp on a rendered reference and target: the JSON report, the
// adjustment against an independent evaluation of the DP formulas, the exit
// status and trace of failed analyses, and the overlay pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "png_pixels.h"
#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

struct dp_values {
    int sub_scale, timing, center;
};

// The DP adjustment evaluated here from the positions alone, step by step:
// integer halvings, the ratio in double, the step sizes in single precision,
// truncation toward zero, the low 16 bits kept.
dp_values dp_adjustment(const json& ref, const json& tgt, unsigned sub_step, unsigned timing_step,
                        unsigned center_step) {
    const auto top = [](const json& e) {
        const int v0 = e["v_top"][0], v1 = e["v_top"][1], v2 = e["v_top"][2];
        return ((v0 + v2) / 2 + v1) / 2;
    };
    const auto bottom = [](const json& e) {
        const int v0 = e["v_bottom"][0], v1 = e["v_bottom"][1], v2 = e["v_bottom"][2];
        return ((v0 + v2) / 2 + v1) / 2;
    };
    const auto mid = [](const json& e) { return (e["h_front"][0].get<int>() + e["h_rear"][0].get<int>()) / 2; };
    const auto low16 = [](std::int32_t v) { return static_cast<int>(static_cast<std::int16_t>(v)); };

    const std::int16_t len_ref = static_cast<std::int16_t>(bottom(ref) - top(ref));
    const std::int16_t len_tgt = static_cast<std::int16_t>(bottom(tgt) - top(tgt));
    const std::int32_t d = (len_ref - len_tgt) * 100;
    const double ratio = static_cast<double>(d) / len_ref;
    const float q = static_cast<float>(sub_step) / 100000.0f;
    dp_values out{};
    out.sub_scale = low16(static_cast<std::int32_t>(ratio / static_cast<double>(q)));

    const std::int16_t top_ref = static_cast<std::int16_t>(top(ref));
    const std::int16_t top_tgt = static_cast<std::int16_t>(top(tgt));
    const double x = top_ref - (top_tgt * (ratio + 100.0)) / 100.0;
    const std::int16_t t = static_cast<std::int16_t>(static_cast<std::int32_t>(x));
    float kt = static_cast<float>(timing_step) * 23.622047f;
    kt = kt / 100000.0f;
    out.timing = low16(-static_cast<std::int32_t>(static_cast<float>(t) / kt));

    const std::int16_t c = static_cast<std::int16_t>(mid(ref) - mid(tgt));
    float kc = static_cast<float>(center_step) * 23.622047f;
    kc = kc / 100000.0f;
    out.center = low16(-static_cast<std::int32_t>(static_cast<float>(c) / kc));
    return out;
}

json positions(int top, int bottom, int front, int rear) {
    return {{"v_top", {top, top, top}}, {"v_bottom", {bottom, bottom, bottom}}, {"h_front", {front}},
            {"h_rear", {rear}}};
}

TEST(TimingAdjustDp, IndependentEvaluationReproducesTheDocumentedExamples) {
    const json ref = positions(200, 4700, 6500, 500);
    const dp_values a = dp_adjustment(ref, positions(210, 4701, 6520, 520), 1000, 4233, 4233);
    EXPECT_EQ(a.sub_scale, 20);
    EXPECT_EQ(a.timing, 10);
    EXPECT_EQ(a.center, 20);
    const dp_values b = dp_adjustment(positions(207, 4707, 6460, 540), positions(173, 4664, 6491, 472), 2500, 5000, 5000);
    EXPECT_EQ(b.sub_scale, 7);
    EXPECT_EQ(b.timing, -27);
    EXPECT_EQ(b.center, -16);
}

const char* const steps_text = "1000,4233,4233";

TEST(TimingAdjustDp, PairReportsPositionsAndTheAdjustmentInSteps) {
    const std::string ref = chart_file("dp-target-reference.pgm");
    const std::string tgt = chart_file("dp-target.pgm");
    const program_result r = run_program({"dp", ref, tgt, "--paper", "a3", "--steps", steps_text, "--json"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const json report = parse_report(r.out);
    check_dp_report_shape(report);
    EXPECT_EQ(report["paper"], "a3");
    EXPECT_EQ(report["steps"], json({{"sub_scale_step", 1000}, {"timing_step", 4233}, {"center_step", 4233}}));
    EXPECT_EQ(report["reference"]["scan"], ref);
    EXPECT_EQ(report["target"]["scan"], tgt);

    const json truth = read_json_file(chart_file("dp.json"));
    for (const char* role : {"reference", "target"}) {
        SCOPED_TRACE(role);
        const json& chart = report[role];
        EXPECT_EQ(chart["code"], 0);
        EXPECT_EQ(chart["edge_info"], truth[role]["expected"]["dp"]["edge_info"]);
        EXPECT_EQ(chart["edge_info"]["destination"], 0);
        EXPECT_EQ(probe_entries(chart["probes"]), (std::vector<int>{0, 3, 4, 5, 6, 7, 8, 1, 2}));
        const std::vector<std::string> groups{"SET_DIR", "V_TOP", "V_TOP", "V_TOP", "V_BOTTOM",
                                              "V_BOTTOM", "V_BOTTOM", "H_REAR", "H_FRONT"};
        for (std::size_t i = 0; i < groups.size(); ++i) EXPECT_EQ(chart["probes"][i]["group"], groups[i]);
        // Entry 3 of the A3 row: (699, 118), 21 x 591.
        EXPECT_EQ(chart["probes"][1]["window"], json({699, 118, 21, 591}));
        check_dp_positions_follow_probes(chart);
    }
    EXPECT_EQ(report["result"], truth["expected"]["result"]);
    const dp_values v = dp_adjustment(report["reference"]["edge_info"], report["target"]["edge_info"], 1000, 4233, 4233);
    EXPECT_EQ(report["result"], json({{"sub_scale", v.sub_scale}, {"timing", v.timing}, {"center", v.center}}));
    // The misalignment is large enough to show in every value.
    EXPECT_NE(v.sub_scale, 0);
    EXPECT_NE(v.timing, 0);
    EXPECT_NE(v.center, 0);

    const program_result text = run_program({"dp", ref, tgt, "--paper", "a3", "--steps", steps_text});
    EXPECT_EQ(text.exit_status, 0);
    for (const auto& [name, value] : {std::pair<std::string, int>{"sub_scale", v.sub_scale}, {"timing", v.timing},
                                      {"center", v.center}}) {
        EXPECT_NE(text.out.find(name + std::string(12 - name.size(), ' ') +
                                std::string(7 - std::to_string(value).size(), ' ') + std::to_string(value) + " steps x "),
                  std::string::npos)
            << name << "\n" << text.out;
    }
}

const char* const dp_set_dir_trace = "utl_lib_adjust_dp_timing::analyze_edge_info check_original_set_dir -ERR-\n";

TEST(TimingAdjustDp, FailedTargetGivesStatus3BothRecordsAndNoResult) {
    const std::string ref = chart_file("dp-target-reference.pgm");
    const std::string turned = chart_file("engine-turned.pgm");
    const program_result r = run_program({"dp", ref, turned, "--paper", "a3", "--steps", steps_text, "--json"});
    EXPECT_EQ(r.exit_status, 3);
    EXPECT_EQ(r.err, dp_set_dir_trace);
    const json report = parse_report(r.out);
    check_dp_report_shape(report);
    EXPECT_FALSE(report.contains("result"));
    EXPECT_EQ(report["reference"]["code"], 0);
    EXPECT_EQ(report["target"]["code"], 42);
    EXPECT_EQ(report["target"]["code_name"], "UTL_LIB_ADJUST_ERR_SET_DIR");
    EXPECT_EQ(report["target"]["probes"].size(), 1u);
    EXPECT_EQ(report["reference"]["probes"].size(), 9u);
    EXPECT_EQ(report["trace"], json({dp_set_dir_trace}));

    // Both failing: both lines, in order, on standard error as in the report.
    const program_result both = run_program({"dp", turned, turned, "--paper", "a3", "--steps", steps_text, "--json"});
    EXPECT_EQ(both.exit_status, 3);
    EXPECT_EQ(both.err, std::string(dp_set_dir_trace) + dp_set_dir_trace);
    EXPECT_EQ(parse_report(both.out)["trace"], json({dp_set_dir_trace, dp_set_dir_trace}));
}

TEST(TimingAdjustDp, SkewedTargetIsRefusedForItsSpread) {
    // 8 mrad over the 5598 pixels between the outer top windows: the three
    // top positions spread by far more than 35 pixels.
    scratch_dir dir;
    const program_result r =
        run_program({"dp", chart_file("dp-target-reference.pgm"), chart_file("dp-skewed.pgm"), "--paper", "a3",
                     "--steps", steps_text, "--json", "--overlay-dir", dir.path()});
    EXPECT_EQ(r.exit_status, 3);
    const json report = parse_report(r.out);
    check_dp_report_shape(report);
    const json& target = report["target"];
    EXPECT_EQ(target["code"], 18);
    EXPECT_EQ(target["code_name"], "UTL_LIB_ADJUST_ERR_DIFFER");
    // Every probe made found its edge; the group was refused as a whole.
    EXPECT_EQ(probe_entries(target["probes"]), (std::vector<int>{0, 3, 4, 5}));
    for (const json& p : target["probes"]) EXPECT_EQ(p["code"], 0);
    const std::vector<int> top = target["edge_info"]["v_top"].get<std::vector<int>>();
    const int hi = std::max({top[0], top[1], top[2]});
    const int lo = std::min({top[0], top[1], top[2]});
    EXPECT_GT(hi - lo, 35);
    const std::string line = "utl_lib_adjust_dp_timing::analyze_edge_info differ error edge_posi_max = " +
                             std::to_string(hi) + ", edge_posi_min = " + std::to_string(lo) + "\n";
    EXPECT_EQ(report["trace"], json({line}));
    EXPECT_EQ(r.err, line);
    // All three top windows are marked red in the target's picture.
    const rgb_picture p = read_png_rgb(dir.file("target-overlay.png"));
    ASSERT_GT(p.width, 0);
    for (const json& probe : target["probes"]) {
        if (probe["group"] != "V_TOP") continue;
        const json& w = probe["window"];
        const int x = (w[0].get<int>() + w[2].get<int>() / 2) / 5;
        const int y = (w[1].get<int>() + 40) / 5;
        EXPECT_TRUE(dominated_by_red(p.at(x, y))) << "entry " << probe["entry"];
    }
}

TEST(TimingAdjustDp, OverlayDirectoryGetsBothPictures) {
    scratch_dir dir;
    const std::string out_dir = dir.file("nested/overlays");
    const program_result r = run_program({"dp", chart_file("dp-target-reference.pgm"), chart_file("engine-turned.pgm"),
                                          "--paper", "a3", "--steps", steps_text, "--overlay-dir", out_dir});
    EXPECT_EQ(r.exit_status, 3);
    const rgb_picture reference = read_png_rgb(out_dir + "/reference-overlay.png");
    const rgb_picture target = read_png_rgb(out_dir + "/target-overlay.png");
    ASSERT_GT(reference.width, 0);
    ASSERT_GT(target.width, 0);
    // The target's set-direction window (3260, 1583, 472 x 8) failed: red;
    // the reference's found its edge: not red.
    EXPECT_TRUE(dominated_by_red(target.at((3260 + 236) / 5, (1583 + 4) / 5)));
    EXPECT_FALSE(dominated_by_red(reference.at((3260 + 236) / 5, (1583 + 4) / 5)));
}

}  // namespace
}  // namespace timing_adjust_tests

namespace timing_adjust_tests {
namespace {

// DP scans are the whole sheet in the machine's frame: their size names the
// paper, and a --paper naming another is a usage error naming both, not a
// failure blamed on the print. Without --steps the default is taken and said.
TEST(TimingAdjustDp, PaperComesFromTheScansSizeAndStepsHaveADefault) {
    const std::string ref = chart_file("dp-target-reference.pgm");
    const std::string target = chart_file("dp-target.pgm");
    const program_result found = run_program({"dp", ref, target, "--json"});
    ASSERT_EQ(found.exit_status, 0) << found.err;
    const json report = parse_report(found.out);
    EXPECT_EQ(report["paper"], "a3");
    EXPECT_EQ(report["steps"], json({{"sub_scale_step", 1000}, {"timing_step", 4233}, {"center_step", 4233}}));
    const program_result text = run_program({"dp", ref, target});
    EXPECT_NE(text.out.find("the default one-step sizes: --steps was not given"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("steps x 0.04233 mm = "), std::string::npos) << text.out;
    const program_result given = run_program({"dp", ref, target, "--steps", "1000,4233,4233"});
    EXPECT_EQ(given.out.find("--steps was not given"), std::string::npos);

    scratch_dir dir;
    const program_result rendered = run_program({"render", "dp", "--paper", "11x17", "-o", dir.file("ledger.png")});
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    const program_result ledger =
        run_program({"dp", dir.file("ledger-reference.png"), dir.file("ledger.png"), "--json", "-q"});
    ASSERT_EQ(ledger.exit_status, 0) << ledger.err;
    EXPECT_EQ(parse_report(ledger.out)["paper"], "11x17");
    EXPECT_EQ(ledger.err, "");
    const program_result contradicted =
        run_program({"dp", dir.file("ledger-reference.png"), dir.file("ledger.png"), "--paper", "a3"});
    EXPECT_EQ(contradicted.exit_status, 2);
    EXPECT_EQ(contradicted.err, "timing-adjust: dp: --paper a3 contradicts the scans: " +
                                    dir.file("ledger-reference.png") +
                                    " is 6600 x 10200 pixels, the sheet of 11x17 at 600 dpi\n");
    const program_result mixed = run_program({"dp", ref, dir.file("ledger.png")});
    EXPECT_EQ(mixed.exit_status, 2);
    EXPECT_NE(mixed.err.find("is a sheet of a3, the target " + dir.file("ledger.png") + " one of 11x17"),
              std::string::npos)
        << mixed.err;
}

// Numbers are decimal whatever their leading zeros; -j and -q are --jobs and
// --quiet, and --quiet leaves standard error empty.
TEST(TimingAdjustDp, DecimalNumbersAndShortForms) {
    const std::string scan = chart_file("engine-a3.pgm");
    const program_result r = run_program({"engine", scan, scan, "-j", "08", "-q", "--json"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    scratch_dir dir;
    const program_result seeded = run_program(
        {"render", "engine", "-o", dir.file("s.pgm"), "--truth", dir.file("s.json"), "--seed", "010", "--toner", "020"});
    ASSERT_EQ(seeded.exit_status, 0) << seeded.err;
    const json truth = read_json_file(dir.file("s.json"));
    EXPECT_EQ(truth["scan"]["seed"], 10);
    EXPECT_EQ(truth["scan"]["toner"], 20);
}

}  // namespace
}  // namespace timing_adjust_tests

namespace timing_adjust_tests {
namespace {

// What the feeder did to the target: shifted, skewed and stretched it along
// the feed, as render dp draws it. A clean scan and one with blur and noise.
struct feeder_case {
    const char* name;
    double dv_mm, du_mm, sub_scale_pct, skew_mrad;
    bool blurred;
};
const feeder_case feeder_cases[] = {
    {"late, towards the front, shorter", 0.8, 0.6, 0.2, 0.0, false},
    {"early, towards the rear, longer, skewed", -1.5, -1.2, -0.3, 1.5, true},
    {"far late, skewed the other way", 3.5, 0.0, 0.45, -2.0, false},
};

struct rendered_pair {
    std::string reference, target;
    json truth;
};

rendered_pair render_feeder_pair(const scratch_dir& dir, const feeder_case& c, int dpi, const std::string& steps) {
    const std::string stem = dir.file(std::to_string(dpi) + "dpi");
    std::vector<std::string> args{"render", "dp", "-o", stem + ".png", "--truth", stem + ".json",
                                  "--dv-mm", std::to_string(c.dv_mm), "--du-mm", std::to_string(c.du_mm),
                                  "--sub-scale-pct", std::to_string(c.sub_scale_pct),
                                  "--skew-mrad", std::to_string(c.skew_mrad), "--steps", steps};
    if (dpi != 600) args.insert(args.end(), {"--dpi", std::to_string(dpi)});
    if (c.blurred) args.insert(args.end(), {"--blur", "1", "--noise", "2", "--seed", "3"});
    const program_result r = run_program(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return {stem + "-reference.png", stem + ".png", read_json_file(stem + ".json")};
}

int steps_apart(const json& got, const json& want) {
    int worst = 0;
    for (const char* f : {"sub_scale", "timing", "center"}) {
        worst = std::max(worst, std::abs(got[f].get<int>() - want[f].get<int>()));
    }
    return worst;
}

// The feeder's shift, skew and stretch are what the DP measures: at 600 dpi
// the pair gives exactly the corrections of the true edges, and read at 300
// dpi (windows scaled, positions back in 600-dpi pixels) the same within a
// step. Each chart states its resolution and where it came from.
TEST(TimingAdjustDpResolution, FeederPairsGiveTheTruthsCorrectionsAt600And300Dpi) {
    for (const feeder_case& c : feeder_cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        const rendered_pair at600 = render_feeder_pair(dir, c, 600, steps_text);
        const program_result r600 = run_program({"dp", at600.reference, at600.target, "--json", "-q"});
        ASSERT_EQ(r600.exit_status, 0) << r600.err;
        const json report600 = parse_report(r600.out);
        check_dp_report_shape(report600);
        const json& expected = at600.truth["expected"]["result"];
        ASSERT_TRUE(expected.is_object());
        EXPECT_EQ(report600["result"], expected);
        for (const char* role : {"reference", "target"}) {
            EXPECT_EQ(report600[role]["edge_info"], at600.truth[role]["expected"]["dp"]["edge_info"]) << role;
            EXPECT_EQ(report600[role]["placement"]["dpi"], 600);
            EXPECT_EQ(report600[role]["placement"]["dpi_source"], "file");
            EXPECT_FALSE(report600[role].contains("warnings")) << report600[role]["warnings"];
        }
        const dp_values v =
            dp_adjustment(report600["reference"]["edge_info"], report600["target"]["edge_info"], 1000, 4233, 4233);
        EXPECT_EQ(report600["result"], json({{"sub_scale", v.sub_scale}, {"timing", v.timing}, {"center", v.center}}));

        const rendered_pair at300 = render_feeder_pair(dir, c, 300, steps_text);
        // The truth stays that of the machine frame at 600 dpi.
        EXPECT_EQ(at300.truth["expected"]["result"], expected);
        const program_result r300 = run_program({"dp", at300.reference, at300.target, "--json", "-q"});
        ASSERT_EQ(r300.exit_status, 0) << r300.err;
        const json report300 = parse_report(r300.out);
        check_dp_report_shape(report300);
        EXPECT_EQ(report300["paper"], "a3");
        for (const char* role : {"reference", "target"}) {
            EXPECT_EQ(report300[role]["placement"]["dpi"], 300);
            EXPECT_EQ(report300[role]["placement"]["dpi_source"], "file");
        }
        EXPECT_LE(steps_apart(report300["result"], expected), 1)
            << report300["result"] << " against " << expected;
        // --dpi names the resolution whatever the file states.
        const program_result named = run_program({"dp", at300.reference, at300.target, "--json", "-q", "--dpi", "300"});
        ASSERT_EQ(named.exit_status, 0) << named.err;
        const json named_report = parse_report(named.out);
        EXPECT_EQ(named_report["target"]["placement"]["dpi_source"], "option");
        EXPECT_EQ(named_report["result"], report300["result"]);
    }
}

// The text report states each scan's resolution on its placement line.
TEST(TimingAdjustDpResolution, TextStatesTheResolutionOfEachScan) {
    scratch_dir dir;
    const rendered_pair pair = render_feeder_pair(dir, feeder_cases[0], 300, steps_text);
    const program_result r = run_program({"dp", pair.reference, pair.target, "-q"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const std::string line = "  Placement   the image taken as the machine frame; 300 dpi (file)\n";
    const std::size_t first = r.out.find(line);
    ASSERT_NE(first, std::string::npos) << r.out;
    EXPECT_NE(r.out.find(line, first + 1), std::string::npos) << "one line for each scan\n" << r.out;
    // A resolution the files do not match is the user's to name; a PNG
    // stating 300 dpi read at 600 is far too small for a sheet.
    const program_result forced = run_program({"dp", pair.reference, pair.target, "--assume-600dpi"});
    EXPECT_EQ(forced.exit_status, 2);
    EXPECT_NE(forced.err.find("too small for a 600-dpi scan"), std::string::npos) << forced.err;
}

// A sheet further off its place than the DP corrects is said to be so in
// the text and the JSON, for the scan that shows it, and the corrections
// stay the library's. The DP's windows reach 10 mm on their nearer side; a
// step so small that 32767 of them are less than that is the limit instead.
struct far_off_case {
    const char* name;
    double dv_mm;
    const char* steps;
    const char* warning;  // nullptr: none
};
const far_off_case far_off_cases[] = {
    {"12 mm early: beyond the windows' reach", -12.0, "1000,4233,4233",
     "the sheet lies 12.0 mm earlier along the feed than its place, more than the DP's timing corrects (10.0 mm)"},
    {"8 mm early: within it", -8.0, "1000,4233,4233", nullptr},
    {"5 mm late with steps of 0.0002 mm: within 32767 steps", 5.0, "1000,20,4233", nullptr},
    {"7 mm late with steps of 0.0002 mm: beyond 32767 steps", 7.0, "1000,20,4233",
     "the sheet lies 7.0 mm later along the feed than its place, more than the DP's timing corrects (6.6 mm)"},
};

TEST(TimingAdjustDpResolution, SheetFurtherOffThanTheDpCorrectsIsSaidSo) {
    for (const far_off_case& c : far_off_cases) {
        SCOPED_TRACE(c.name);
        scratch_dir dir;
        const feeder_case shifted{c.name, c.dv_mm, 0.0, 0.0, 0.0, false};
        const rendered_pair pair = render_feeder_pair(dir, shifted, 600, c.steps);
        const program_result r = run_program({"dp", pair.reference, pair.target, "--steps", c.steps, "--json", "-q"});
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const json report = parse_report(r.out);
        check_dp_report_shape(report);
        // Nothing is corrected for it: the library's numbers as they are.
        EXPECT_EQ(report["result"], pair.truth["expected"]["result"]);
        EXPECT_FALSE(report["reference"].contains("warnings"));
        const program_result text = run_program({"dp", pair.reference, pair.target, "--steps", c.steps, "-q"});
        if (c.warning == nullptr) {
            EXPECT_FALSE(report["target"].contains("warnings")) << report["target"]["warnings"];
            EXPECT_EQ(text.out.find("Warning"), std::string::npos) << text.out;
            continue;
        }
        ASSERT_TRUE(report["target"].contains("warnings"));
        ASSERT_EQ(report["target"]["warnings"].size(), 1u);
        const std::string warning = report["target"]["warnings"][0];
        EXPECT_EQ(warning.rfind(c.warning, 0), 0u) << warning;
        EXPECT_NE(text.out.find("  Warning     " + warning + "\n"), std::string::npos) << text.out;
    }
}

}  // namespace
}  // namespace timing_adjust_tests
