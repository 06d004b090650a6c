// Whole analyses of the library on nominal charts drawn here, with the
// image-backed scanner installed: every probe finds the chart edge it is
// meant to find, at its geometric position.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "image_scanner.h"
#include "rect_drawing.h"
#include "trace_capture.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::testing {
namespace {

using host::image_scanner;

constexpr double px_per_mm = 600.0 / 25.4;

struct paper {
    const char* name;
    int width_px, length_px;    // the image
    double width_mm, length_mm; // the sheet
    unsigned destination;
};

const paper a3{"297 x 420 mm", 7015, 9921, 297.0, 420.0, 0};
const paper ledger{"11 x 17 in", 6600, 10200, 279.4, 431.8, 1};

// Printed by name: the struct has padding, which must not reach test output.
void PrintTo(const paper& p, std::ostream* os) { *os << p.name; }

toner_rect mm_rect(double u0, double v0, double u1, double v1) {
    return {u0 * px_per_mm, v0 * px_per_mm, u1 * px_per_mm, v1 * px_per_mm};
}

// The frame ring (10 mm wide, 10 mm inside every paper edge) as four bands,
// and the orientation mark.
std::vector<toner_rect> engine_chart(const paper& p) {
    const double w = p.width_mm, l = p.length_mm;
    return {
        mm_rect(10, 10, w - 10, 20),          // top band
        mm_rect(10, l - 20, w - 10, l - 10),  // bottom band
        mm_rect(10, 20, 20, l - 20),          // rear band
        mm_rect(w - 20, 20, w - 10, l - 20),  // front band
        mm_rect(w / 2, 55, w / 2 + 10, 80),   // orientation mark
    };
}

std::shared_ptr<const host::gray_image> draw(const paper& p, const std::vector<toner_rect>& rects) {
    return draw_rects(p.width_px, p.length_px, 235, 20, rects);
}

// Where each of the 22 fields' edge lies on the chart, in millimetres.
std::vector<double> engine_truth_mm(const paper& p) {
    const double w = p.width_mm, l = p.length_mm;
    std::vector<double> truth;
    for (int i = 0; i < 3; ++i) truth.push_back(20);      // v_top[0..2]: inner edge of the top band
    for (int i = 0; i < 3; ++i) truth.push_back(10);      // v_top[3..5]: its outer edge
    for (int i = 0; i < 3; ++i) truth.push_back(l - 20);  // v_bottom[0..2]
    for (int i = 0; i < 3; ++i) truth.push_back(l - 10);  // v_bottom[3..5]
    for (int i = 0; i < 2; ++i) truth.push_back(w - 20);  // h_front[0..1]
    for (int i = 0; i < 3; ++i) truth.push_back(w - 10);  // h_front[2..4]
    for (int i = 0; i < 2; ++i) truth.push_back(20);      // h_rear[0..1]
    for (int i = 0; i < 3; ++i) truth.push_back(10);      // h_rear[2..4]
    return truth;
}

const unsigned short* positions(const _utl_lib_adjust_edge_info& info) { return info.v_top; }

// The probe's position lies within a tenth of the truth; its reported
// tenths are that position rounded down.
void expect_near_truth(const image_scanner::probe_record& record, double truth_px) {
    EXPECT_NEAR(record.position, truth_px, 0.1);
    EXPECT_EQ(record.pos_tenths, static_cast<unsigned>(std::floor(record.position * 10 + 1e-6)));
}

class ChartAnalysis : public ::testing::TestWithParam<paper> {};

TEST_P(ChartAnalysis, EngineChartGivesEveryEdgeAtItsPlace) {
    const paper& p = GetParam();
    image_scanner scanner;
    scanner.set_image(draw(p, engine_chart(p)));
    host::scoped_scanner_backend installed(scanner);

    utl_lib_adjust_engine_timing engine;
    _utl_lib_adjust_edge_info info{};
    ASSERT_EQ(engine.analyze_edge_info(&info, 1), 0u);
    EXPECT_EQ(info.destination, p.destination);

    // Probes in the order 12, 0, 1 .. 22, every one found.
    const auto& records = scanner.records();
    ASSERT_EQ(records.size(), 24u);
    for (const auto& r : records) EXPECT_EQ(r.code, 0u);
    expect_near_truth(records[0], (p.width_mm - 20) * px_per_mm);  // destination probe
    expect_near_truth(records[1], p.width_mm / 2 * px_per_mm);     // set-direction probe

    // Field of entry e: h_rear[e - 1], v_top[e - 6], h_front[e - 12], v_bottom[e - 17];
    // in the 22-value array index e + 16, e - 6, e, e - 11.
    const std::vector<double> truth = engine_truth_mm(p);
    for (unsigned e = 1; e <= 22; ++e) {
        const unsigned index = e <= 5 ? e + 16 : e <= 11 ? e - 6 : e <= 16 ? e : e - 11;
        const double truth_px = truth[index] * px_per_mm;
        SCOPED_TRACE("entry " + std::to_string(e) + ", truth " + std::to_string(truth_px) + " px");
        const auto& record = records[e + 1];
        EXPECT_EQ(record.edge_dir, record.window.ctl[1]);
        expect_near_truth(record, truth_px);
        EXPECT_EQ(positions(info)[index], record.pos_tenths / 10);
        EXPECT_EQ(positions(info)[index], static_cast<unsigned>(std::floor(truth_px)));
    }
}

TEST_P(ChartAnalysis, ReducedEngineAnalysisProbesItsSevenWindows) {
    const paper& p = GetParam();
    image_scanner scanner;
    scanner.set_image(draw(p, engine_chart(p)));
    host::scoped_scanner_backend installed(scanner);

    utl_lib_adjust_engine_timing engine;
    _utl_lib_adjust_edge_info info{};
    ASSERT_EQ(engine.analyze_edge_info(&info, 0), 0u);
    EXPECT_EQ(scanner.records().size(), 7u);
    EXPECT_EQ(info.destination, p.destination);
    EXPECT_EQ(info.h_rear[0], static_cast<unsigned>(std::floor(20 * px_per_mm)));
    EXPECT_EQ(info.h_front[0], static_cast<unsigned>(std::floor((p.width_mm - 20) * px_per_mm)));
}

TEST_P(ChartAnalysis, DpChartGivesItsEightPositions) {
    const paper& p = GetParam();
    std::vector<toner_rect> chart = engine_chart(p);
    chart.push_back(mm_rect(20, 195, p.width_mm - 20, 205));  // the DP bar
    image_scanner scanner;
    scanner.set_image(draw(p, chart));
    host::scoped_scanner_backend installed(scanner);

    utl_lib_adjust_dp_timing dp;
    _utl_lib_adjust_edge_info info{};
    info.destination = p.destination;
    ASSERT_EQ(dp.analyze_edge_info(&info), 0u);
    ASSERT_EQ(scanner.records().size(), 9u);
    for (const auto& r : scanner.records()) EXPECT_EQ(r.code, 0u);
    const auto floor_px = [](double mm) { return static_cast<unsigned>(std::floor(mm * px_per_mm)); };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(info.v_top[i], floor_px(20));
        EXPECT_EQ(info.v_bottom[i], floor_px(195));
    }
    EXPECT_EQ(info.h_rear[0], floor_px(20));
    EXPECT_EQ(info.h_front[0], floor_px(p.width_mm - 20));
}

TEST(ChartAnalysisFailure, ChartTurnedRoundFailsTheSetDirectionCheck) {
    // Turned by 180 degrees, the mark lies on the other half of the sheet.
    const paper& p = a3;
    std::vector<toner_rect> chart = engine_chart(p);
    chart.back() = mm_rect(p.width_mm / 2 - 10, p.length_mm - 80, p.width_mm / 2, p.length_mm - 55);
    image_scanner scanner;
    scanner.set_image(draw(p, chart));
    host::scoped_scanner_backend installed(scanner);
    trace_capture trace;
    utl_lib_adjust_engine_timing engine;
    _utl_lib_adjust_edge_info info{};
    EXPECT_EQ(engine.analyze_edge_info(&info, 1), static_cast<unsigned>(UTL_LIB_ADJUST_ERR_SET_DIR));
    ASSERT_EQ(trace.lines.size(), 1u);
    EXPECT_EQ(trace.lines[0].line, "utl_lib_adjust_engine_timing::analyze_edge_info check_original_set_dir -ERR-\n");
    ASSERT_EQ(scanner.records().size(), 2u);
    EXPECT_EQ(scanner.records()[1].code, host::image_scanner_code_no_edge);
}

INSTANTIATE_TEST_SUITE_P(BothPapers, ChartAnalysis, ::testing::Values(a3, ledger),
                         [](const auto& info) { return info.param.destination == 0 ? std::string("A3") : std::string("Ledger"); });

}  // namespace
}  // namespace tovelandrix::testing
