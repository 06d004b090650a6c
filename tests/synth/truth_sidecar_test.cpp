// The truth sidecar: exact edges of every window, and the library's results
// on them, against positions and results worked out here from the chart
// design (20 mm is 472.44 px, 1 mm is 23.622 px).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "chart_synth.h"

namespace tovelandrix::host {
namespace {

using nlohmann::json;
// Pixels per millimetre at 600 dpi: 600 / 25.4 = 23.622, so the 20 mm band edge lies at 472.44 px
// and the 10 mm edge at 236.22 px.
constexpr double k = 600.0 / 25.4;

// Walks the sidecar's flat windows array and returns the first entry whose table, row and entry
// all match, or nullptr; callers that dereference the result at once rely on the window being
// listed.
const json* find_window(const json& truth, const std::string& table, int row, int entry) {
    for (const json& w : truth["windows"]) {
        if (w["table"] == table && w["row"] == row && w["entry"] == entry) return &w;
    }
    return nullptr;
}

// Turns a json array into a vector so a whole edge list is compared in one assertion, with a diff
// of both sides on failure.
std::vector<int> ints(const json& j) { return j.get<std::vector<int>>(); }

// Two rows of 23 engine entries and two rows of 9 dp entries make 64 windows. Every one is looked
// up by name, row and entry, so a missing or renamed window fails on its own line.
TEST(TruthSidecar, ListsEveryWindowOfBothTablesAndRows) {
    const json truth = make_truth(chart_params{});
    ASSERT_EQ(truth["windows"].size(), 2u * 23 + 2u * 9);
    for (const char* table : {"engine", "dp"}) {
        for (int row = 0; row < 2; ++row) {
            for (int e = 0; e < (std::string(table) == "engine" ? 23 : 9); ++e) {
                EXPECT_NE(find_window(truth, table, row, e), nullptr) << table << " " << row << " " << e;
            }
        }
    }
    // Engine row 0 entry 12 sees the front edge at 277 mm: 277 * 23.622 = 6543.31 px, so the floor
    // is 6543 and the tenths of a pixel are 65433.
    const json& w = *find_window(truth, "engine", 0, 12);
    EXPECT_EQ(ints(w["window"]), (std::vector<int>{5906, 591, 1110, 32}));
    EXPECT_EQ(w["probe"], "H_FRONT");
    EXPECT_EQ(w["field"], "h_front[0]");
    EXPECT_EQ(w["edge_dir"], 0);
    EXPECT_NEAR(w["edge_px"].get<double>(), 277 * k, 1e-9);
    EXPECT_EQ(w["edge_floor"], 6543);
    EXPECT_EQ(w["position_tenths"], 65433);
    // No DP bar on the engine chart.
    EXPECT_TRUE((*find_window(truth, "dp", 0, 6))["edge_px"].is_null());
}

// With no misalignment, each edge falls at a whole number of millimetres, floored to pixels: 472
// is 20 mm, 236 is 10 mm and 6779 is 287 mm. Only the bottom and front edges and the destination
// code differ between the two papers. Every result field must then be zero.
TEST(TruthSidecar, NominalChartsGiveZeroAdjustmentOnBothPapers) {
    struct paper_case {
        paper p;
        std::vector<int> v_top, v_bottom, h_front, h_rear;
        unsigned destination;
    };
    const paper_case cases[] = {
        {paper::a3, {472, 472, 472, 236, 236, 236}, {9448, 9448, 9448, 9685, 9685, 9685},
         {6543, 6543, 6779, 6779, 6779}, {472, 472, 236, 236, 236}, 0},
        {paper::ledger_11x17, {472, 472, 472, 236, 236, 236}, {9727, 9727, 9727, 9963, 9963, 9963},
         {6127, 6127, 6363, 6363, 6363}, {472, 472, 236, 236, 236}, 1},
    };
    for (const paper_case& c : cases) {
        for (chart_kind kind : {chart_kind::engine, chart_kind::dp}) {
            chart_params params;
            params.kind = kind;
            params.paper = c.p;
            const json truth = make_truth(params);
            const json& full = truth["expected"]["engine"]["full_chart"];
            ASSERT_EQ(full["code"], 0);
            EXPECT_EQ(ints(full["edge_info"]["v_top"]), c.v_top);
            EXPECT_EQ(ints(full["edge_info"]["v_bottom"]), c.v_bottom);
            EXPECT_EQ(ints(full["edge_info"]["h_front"]), c.h_front);
            EXPECT_EQ(ints(full["edge_info"]["h_rear"]), c.h_rear);
            EXPECT_EQ(full["edge_info"]["destination"], c.destination);
            const json& r = full["result"];
            for (const char* f : {"main_scale", "sub_scale", "timing", "center"}) EXPECT_EQ(r[f], 0) << f;
            EXPECT_EQ(ints(r["angle"]), std::vector<int>(4, 0));
            EXPECT_EQ(ints(r["margin"]), std::vector<int>(4, 0));
            // The reduced set keeps only the first front edge and leaves every bottom edge zero,
            // so it is checked apart from the full chart.
            const json& reduced = truth["expected"]["engine"]["reduced"];
            ASSERT_EQ(reduced["code"], 0);
            EXPECT_EQ(ints(reduced["edge_info"]["v_bottom"]), std::vector<int>(6, 0));
            EXPECT_EQ(ints(reduced["edge_info"]["h_front"]),
                      (std::vector<int>{c.h_front[0], 0, 0, 0, 0}));
            const json& dp = truth["expected"]["dp"];
            if (kind == chart_kind::dp) {
                ASSERT_EQ(dp["code"], 0);
                const int bar = 4606;  // 195 mm = 4606.30 px on both papers
                EXPECT_EQ(ints(dp["edge_info"]["v_bottom"]), (std::vector<int>{bar, bar, bar, 0, 0, 0}));
                EXPECT_EQ(dp["edge_info"]["h_front"][0], c.h_front[0]);
            } else {
                // The engine chart prints no DP bar, so the dp analysis stops at the bottom edge
                // with code 11 and a one-line trace naming it.
                EXPECT_EQ(dp["code"], 11);  // no bar: V_BOTTOM
                EXPECT_EQ(dp["trace"][0], "utl_lib_adjust_dp_timing::analyze_edge_info V_BOTTOM -ERR-\n");
            }
        }
    }
}

// A 1 mm late sheet moves every top edge by 23.62 px. The outer edges go 472.44 to 496.06, which
// floors to 496, and the inner ones go 236.22 to 259.84, which floors to 259.
TEST(TruthSidecar, EngineShiftsMoveEdgesAndResults) {
    chart_params late;
    late.mis.dv_mm = 1.0;
    const json t = make_truth(late);
    // 472.44 + 23.62 = 496.06: timing 24 px, 10.16 tenths of a mm, negated.
    EXPECT_NEAR((*find_window(t, "engine", 0, 6))["edge_px"].get<double>(), 21 * k, 1e-9);
    EXPECT_EQ(ints(t["expected"]["engine"]["full_chart"]["edge_info"]["v_top"]),
              (std::vector<int>{496, 496, 496, 259, 259, 259}));
    EXPECT_EQ(t["expected"]["engine"]["full_chart"]["result"]["timing"], -10);

    chart_params lateral;
    lateral.mis.du_mm = 2.0;
    const json u = make_truth(lateral);
    // h_rear 519 (472.44 + 47.24), h_front 6590 (6543.31 + 47.24): midpoint 3554, 47 px, 19.9 tenths.
    EXPECT_EQ(u["expected"]["engine"]["full_chart"]["edge_info"]["h_rear"][0], 519);
    EXPECT_EQ(u["expected"]["engine"]["full_chart"]["edge_info"]["h_front"][0], 6590);
    // 19.9 tenths becomes 19 and 10.16 became 10 above, so the results are cut towards zero before
    // the sign is turned.
    EXPECT_EQ(u["expected"]["engine"]["full_chart"]["result"]["center"], -19);

    // A skewed sheet turns about its centre, 148.5 mm by 210 mm on A3. The expected edge is worked
    // out here by inverting that rotation at the window's centre row.
    chart_params skewed;
    skewed.mis.skew_mrad = 2.0;
    const json s = make_truth(skewed);
    // The rear inner edge turns about the sheet centre: at the centre line of
    // entry 1 (y = 607) it lies at uc + (u - uc) cos a - (v - vc) sin a.
    const double a = 0.002, uc = 148.5 * k, vc = 210 * k, y = 607.0;
    // Solve v' = y for the edge u = 20 mm: v' = vc + (u - uc) sin a + (v - vc) cos a.
    const double v = vc + (y - vc - (20 * k - uc) * std::sin(a)) / std::cos(a);
    const double x = uc + (20 * k - uc) * std::cos(a) - (v - vc) * std::sin(a);
    // The 1e-9 tolerance holds the sidecar to the same exact geometry, not to a rendered or
    // measured edge.
    EXPECT_NEAR((*find_window(s, "engine", 0, 1))["edge_px"].get<double>(), x, 1e-9);
}

// The reference chart comes from the target via dp_reference_of, and the step sizes passed in are
// echoed back in the sidecar. The pair's results are worked in the comment below.
TEST(TruthSidecar, DpPairOneMillimetreLate) {
    chart_params target;
    target.kind = chart_kind::dp;
    target.mis.dv_mm = 1.0;
    const json pair = make_dp_pair_truth(dp_reference_of(target), target, onestep_sizes{1000, 4233, 4233});
    const json& e = pair["expected"];
    ASSERT_EQ(e["reference_code"], 0);
    ASSERT_EQ(e["target_code"], 0);
    // Tops 472 -> 496, bottoms 4606 -> 4629: lengths 4134 and 4133, ratio 100 / 4134 %,
    // 2.42 steps of 0.01 %; x = 472 - 496 (100.0242) / 100 = -24.12, 24.002 steps of
    // 0.9999 px.
    EXPECT_EQ(ints(pair["target"]["expected"]["dp"]["edge_info"]["v_top"]),
              (std::vector<int>{496, 496, 496, 0, 0, 0}));
    EXPECT_EQ(ints(pair["target"]["expected"]["dp"]["edge_info"]["v_bottom"]),
              (std::vector<int>{4629, 4629, 4629, 0, 0, 0}));
    // 2.42 steps of 0.01 % are cut to 2, and 24.002 timing steps to 24.
    EXPECT_EQ(e["result"]["sub_scale"], 2);
    EXPECT_EQ(e["result"]["timing"], 24);
    EXPECT_EQ(e["result"]["center"], 0);
    EXPECT_EQ(pair["steps"]["timing_step"], 4233);
}

// A chart turned by 180 degrees puts the rear band where the front window looks. Entry 0 then has
// no edge, and the engine analysis stops with the set-direction code and no result block.
TEST(TruthSidecar, TurnedChartExpectsTheSetDirectionCode) {
    chart_params params;
    params.scan.turned_180 = true;
    const json t = make_truth(params);
    EXPECT_TRUE((*find_window(t, "engine", 0, 0))["edge_px"].is_null());
    const json& full = t["expected"]["engine"]["full_chart"];
    EXPECT_EQ(full["code"], 42);
    EXPECT_EQ(full["code_name"], "UTL_LIB_ADJUST_ERR_SET_DIR");
    ASSERT_EQ(full["trace"].size(), 1u);
    EXPECT_EQ(full["trace"][0], "utl_lib_adjust_engine_timing::analyze_edge_info check_original_set_dir -ERR-\n");
    // The turned rear band meets the destination window at 7015 - 472.44.
    EXPECT_EQ(full["edge_info"]["h_front"][0], 6542);
    // The destination stays 0 because the paper is still A3; the turn changes only the code and
    // the edges.
    EXPECT_EQ(full["edge_info"]["destination"], 0);
    EXPECT_FALSE(full.contains("result"));
}

// Every chart and scan field set here must come back unchanged in the sidecar. The 11x17 image is
// 11 by 17 inches at 600 dpi, 6600 by 10200 px.
TEST(TruthSidecar, EchoesEveryParameter) {
    chart_params p;
    p.kind = chart_kind::dp;
    p.paper = paper::ledger_11x17;
    p.mis = {0.5, -1.25, 0.0, 0.3, -2.0};
    p.scan = {1.5, 2.5, 35, 220, 128, 99, true};
    const json t = make_truth(p);
    EXPECT_EQ(t["chart"], "dp");
    EXPECT_EQ(t["paper"], "ledger_11x17");
    EXPECT_EQ(t["destination"], 1);
    EXPECT_EQ(t["image"]["width"], 6600);
    EXPECT_EQ(t["image"]["height"], 10200);
    EXPECT_EQ(t["misalignment"]["du_mm"], 0.5);
    EXPECT_EQ(t["misalignment"]["dv_mm"], -1.25);
    EXPECT_EQ(t["misalignment"]["sub_scale_pct"], 0.3);
    EXPECT_EQ(t["misalignment"]["skew_mrad"], -2.0);
    EXPECT_EQ(t["scan"]["blur_sigma_px"], 1.5);
    EXPECT_EQ(t["scan"]["noise_sigma"], 2.5);
    EXPECT_EQ(t["scan"]["toner"], 35);
    EXPECT_EQ(t["scan"]["paper_level"], 220);
    EXPECT_EQ(t["scan"]["background"], 128);
    EXPECT_EQ(t["scan"]["seed"], 99);
    EXPECT_EQ(t["scan"]["turned_180"], true);
}

// Each case spoils one field of the default A3 engine chart. Both the sidecar and the renderer
// must refuse it with invalid_chart_error, and the message must contain the listed text, so huge
// and non-finite values are printed in short form.
TEST(TruthSidecar, RefusesParametersItCannotRenderFaithfully) {
    struct bad_case {
        const char* what;
        void (*spoil)(chart_params&);
    };
    const bad_case cases[] = {
        {"blur must lie within 0 to 10 (got -1)", [](chart_params& p) { p.scan.blur_sigma_px = -1; }},
        {"noise must lie within 0 to 64 (got 100)", [](chart_params& p) { p.scan.noise_sigma = 100; }},
        {"toner must lie within 0 to 255 (got 300)", [](chart_params& p) { p.scan.toner = 300; }},
        {"background must lie within 0 to 255 (got -1)", [](chart_params& p) { p.scan.background = -1; }},
        {"darker than the paper", [](chart_params& p) { p.scan.toner = 200, p.scan.paper_level = 180; }},
        {"du_mm must lie within -50 to 50 (got 60)", [](chart_params& p) { p.mis.du_mm = 60; }},
        {"skew_mrad must lie within -50 to 50 (got nan)",
         [](chart_params& p) { p.mis.skew_mrad = std::numeric_limits<double>::quiet_NaN(); }},
        // Never hundreds of digits.
        {"blur must lie within 0 to 10 (got 1e+308)", [](chart_params& p) { p.scan.blur_sigma_px = 1e308; }},
        {"dv_mm must lie within -50 to 50 (got -inf)",
         [](chart_params& p) { p.mis.dv_mm = -std::numeric_limits<double>::infinity(); }},
        {"off the sheet", [](chart_params& p) { p.mis.du_mm = 12; }},
        {"main-scan scale", [](chart_params& p) { p.kind = chart_kind::dp, p.mis.main_scale_pct = 0.5; }},
        {"unknown paper", [](chart_params& p) { p.paper = static_cast<paper>(7); }},
    };
    for (const bad_case& c : cases) {
        chart_params p;
        c.spoil(p);
        // A try block is used in place of EXPECT_THROW so the message of the caught error can be
        // searched.
        try {
            make_truth(p);
            ADD_FAILURE() << "accepted: " << c.what;
        } catch (const invalid_chart_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.what), std::string::npos) << e.what();
        }
        EXPECT_THROW(render_chart(p), invalid_chart_error) << c.what;
    }
    // A dp pair is refused when the two charts are on different papers, or when the reference is
    // an engine chart rather than a dp chart.
    chart_params a3_dp, ledger_dp;
    a3_dp.kind = ledger_dp.kind = chart_kind::dp;
    ledger_dp.paper = paper::ledger_11x17;
    EXPECT_THROW(make_dp_pair_truth(a3_dp, ledger_dp, {}), invalid_chart_error);
    EXPECT_THROW(make_dp_pair_truth(chart_params{}, a3_dp, {}), invalid_chart_error);
}

// A bad paper name throws chart_term_error, while a bad image format name throws
// invalid_chart_error.
TEST(TruthSidecar, PaperAndChartNames) {
    EXPECT_EQ(paper_from_name("a3"), paper::a3);
    EXPECT_EQ(paper_from_name("11x17"), paper::ledger_11x17);
    EXPECT_EQ(paper_from_name("ledger_11x17"), paper::ledger_11x17);
    EXPECT_THROW(paper_from_name("a4"), chart_term_error);
    EXPECT_STREQ(chart_kind_name(chart_kind::dp), "dp");
    EXPECT_EQ(format_of(paper::ledger_11x17).destination, 1u);
    EXPECT_EQ(image_format_from_name("TIF"), image_format::tiff);
    // The dot in the directory part of this path does not count as an extension, and a path with
    // no extension gives png.
    EXPECT_EQ(image_format_from_path("dir.v2/scan"), image_format::png);
    EXPECT_THROW(image_format_from_name("bmp"), invalid_chart_error);
}

}  // namespace
}  // namespace tovelandrix::host
