// Reading the engine chart through the scripted scanner.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chart_tables.h"
#include "record_builder.h"
#include "scripted_scanner.h"
#include "trace_capture.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

using host::scripted_scanner;
using testing::engine_rows;
using testing::facade_window;
using testing::filled_record;
using testing::same_window;

// Each engine trace line starts with this text, followed by the step name and " -ERR-\n".
constexpr const char* trace_prefix = "utl_lib_adjust_engine_timing::analyze_edge_info ";

// Probe order of the two modes, by table entry.
const std::vector<int> full_order = {12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11,
                                     12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
const std::vector<int> reduced_order = {12, 0, 1, 6, 7, 8, 12};

// Pointer to the field that receives entry e's position.
unsigned short* field_of(_utl_lib_adjust_edge_info& r, int e) {
    // Entries 1..5 map to h_rear[0..4], 6..11 to v_top[0..5], 12..16 to h_front[0..4] and 17..22
    // to v_bottom[0..5]. Callers pass only entries from 1 up, because they start at probe 2.
    if (e <= 5) return &r.h_rear[e - 1];
    if (e <= 11) return &r.v_top[e - 6];
    if (e <= 16) return &r.h_front[e - 12];
    return &r.v_bottom[e - 17];
}

// Position in pixels answered to the n-th probe.
unsigned int pixels_for_call(std::size_t n) { return 400 + 37 * static_cast<unsigned int>(n); }

class EngineAnalysis : public ::testing::Test {
protected:
    // Answers every probe with a distinct position; the destination probe
    // (the first) with the given pixel position.
    void answer_all(std::size_t calls, unsigned int destination_pixels) {
        // Both answers carry an extra few tenths that the division by 10 drops, for example 6336
        // answered as 63369.
        scanner.answer_call(0, {0, destination_pixels * 10 + 9});
        for (std::size_t n = 1; n < calls; ++n) scanner.answer_call(n, {0, pixels_for_call(n) * 10 + 3});
    }

    void expect_windows(const std::vector<int>& order, int row) {
        ASSERT_EQ(scanner.probes().size(), order.size());
        for (std::size_t n = 0; n < order.size(); ++n) {
            EXPECT_TRUE(same_window(scanner.probes()[n], facade_window(engine_rows[row][order[n]])))
                << "probe " << n << " should be entry " << order[n] << " of row " << row;
        }
    }

    scripted_scanner scanner;
    host::scoped_scanner_backend guard{scanner};
    testing::trace_capture traces;
    utl_lib_adjust_engine_timing engine;
};

TEST_F(EngineAnalysis, FullChartFillsAll22PositionsIn24Probes) {
    // 6336 is above the 6335 midpoint, so the destination is 0 and every later probe uses row 0.
    answer_all(24, 6336);  // beyond 6335: 297 x 420 mm
    _utl_lib_adjust_edge_info info = filled_record(0x5A);
    ASSERT_EQ(engine.analyze_edge_info(&info, 1), UTL_LIB_ADJUST_OK);

    expect_windows(full_order, 0);
    // The record starts as all zero with the chosen destination, whatever the caller had filled
    // in. Only the probed positions are then added.
    _utl_lib_adjust_edge_info expected = testing::zero_record(0);
    // Probe 1, the set-direction check, stores nothing. Probe 13 overwrites the 6336 that the
    // destination probe left in h_front[0].
    for (std::size_t n = 2; n < full_order.size(); ++n) {
        *field_of(expected, full_order[n]) = static_cast<unsigned short>(pixels_for_call(n));
    }
    EXPECT_TRUE(testing::same_bytes(info, expected));
    EXPECT_TRUE(traces.lines.empty());
}

class EngineAnalysisReduced : public EngineAnalysis, public ::testing::WithParamInterface<unsigned char> {};

TEST_P(EngineAnalysisReduced, FillsOnlyTheReducedSet) {
    // 6000 is not above 6335, so destination 1 is chosen and every probe reads row 1.
    answer_all(7, 6000);  // 11 x 17 in
    _utl_lib_adjust_edge_info info = filled_record(0xC3);
    ASSERT_EQ(engine.analyze_edge_info(&info, GetParam()), UTL_LIB_ADJUST_OK);

    expect_windows(reduced_order, 1);
    _utl_lib_adjust_edge_info expected = testing::zero_record(1);
    expected.h_rear[0] = static_cast<unsigned short>(pixels_for_call(2));
    expected.v_top[0] = static_cast<unsigned short>(pixels_for_call(3));
    expected.v_top[1] = static_cast<unsigned short>(pixels_for_call(4));
    expected.v_top[2] = static_cast<unsigned short>(pixels_for_call(5));
    expected.h_front[0] = static_cast<unsigned short>(pixels_for_call(6));
    EXPECT_TRUE(testing::same_bytes(info, expected));
}

// Every full_chart value tested other than 1 (0, 2 and 255) selects the reduced set.
INSTANTIATE_TEST_SUITE_P(Modes, EngineAnalysisReduced, ::testing::Values(0, 2, 255));

TEST_F(EngineAnalysis, DestinationProbeAlwaysUsesRowZeroAfterClearing) {
    answer_all(24, 6336);
    _utl_lib_adjust_edge_info info = filled_record(0x01);  // destination 0x01010101: row 1 if not cleared
    // If the record were not cleared first, this destination would steer the first window. Row 0
    // is used, so the clearing happens before any probe.
    info.destination = 0x202;                                 // row 2 would be refused
    ASSERT_EQ(engine.analyze_edge_info(&info, 1), UTL_LIB_ADJUST_OK);
    EXPECT_TRUE(same_window(scanner.probes()[0], facade_window(engine_rows[0][12])));
}

struct destination_case {
    unsigned int pixels;
    unsigned int destination;
    unsigned int entry14_start_x;
};

class EngineDestination : public EngineAnalysis, public ::testing::WithParamInterface<destination_case> {};

TEST_P(EngineDestination, ChoosesTheRowOfEveryLaterProbe) {
    const destination_case c = GetParam();
    answer_all(24, c.pixels);
    _utl_lib_adjust_edge_info info{};
    ASSERT_EQ(engine.analyze_edge_info(&info, 1), UTL_LIB_ADJUST_OK);
    EXPECT_EQ(info.destination, c.destination);
    expect_windows(full_order, static_cast<int>(c.destination));
    // Probe 15 reads entry 14, whose start_x differs between row 0 (64251) and row 1 (60711).
    EXPECT_EQ(scanner.probes()[15].start_x, c.entry14_start_x);  // probe 15 is entry 14
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineDestination,
                         ::testing::Values(destination_case{6335, 1, 60711}, destination_case{6336, 0, 64251},
                                           destination_case{0, 1, 60711}, destination_case{65535, 0, 64251}));

// A failure at the n-th probe: its code, its trace line, and the record
// holding exactly the positions stored before it.
struct failure_case {
    std::size_t failing_call;
    unsigned char full_chart;
    unsigned int code;
    const char* step;
};

class EngineFailure : public EngineAnalysis, public ::testing::WithParamInterface<failure_case> {};

void PrintTo(const failure_case& c, std::ostream* os) {
    *os << c.step << " at probe " << c.failing_call << ", full_chart " << int(c.full_chart);
}

TEST_P(EngineFailure, StopsWithTheStepCodeAndOneTraceLine) {
    const failure_case c = GetParam();
    const std::vector<int>& order = c.full_chart == 1 ? full_order : reduced_order;
    answer_all(order.size(), 6336);
    // Unlike the DP analysis, the failing probe's position is not stored. A failure at probe 13
    // leaves h_front[0] at 6336, not 7777.
    scanner.answer_call(c.failing_call, {0xBADu, 77777u});
    _utl_lib_adjust_edge_info info = filled_record(0x77);
    EXPECT_EQ(engine.analyze_edge_info(&info, c.full_chart), c.code);

    EXPECT_EQ(scanner.probes().size(), c.failing_call + 1);
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].line, std::string(trace_prefix) + c.step + " -ERR-\n");
    EXPECT_EQ(traces.lines[0].a, 0x3002);
    EXPECT_EQ(traces.lines[0].b, 0x102);
    EXPECT_EQ(traces.lines[0].c, 0);

    _utl_lib_adjust_edge_info expected = testing::zero_record(0);
    // The destination probe's 6336 stays in h_front[0] only if that probe succeeded. A failure at
    // probe 0 leaves the record entirely zero.
    if (c.failing_call > 0) expected.h_front[0] = 6336;  // the destination probe's position
    for (std::size_t n = 2; n < c.failing_call; ++n) {
        *field_of(expected, order[n]) = static_cast<unsigned short>(pixels_for_call(n));
    }
    EXPECT_TRUE(testing::same_bytes(info, expected));
}

INSTANTIATE_TEST_SUITE_P(
    Steps, EngineFailure,
    ::testing::Values(failure_case{0, 1, UTL_LIB_ADJUST_ERR_DESTINATION, "check_destination"},
                      failure_case{1, 1, UTL_LIB_ADJUST_ERR_SET_DIR, "check_original_set_dir"},
                      failure_case{2, 1, UTL_LIB_ADJUST_ERR_H_REAR, "H_REAR"},   // entry 1
                      failure_case{4, 1, UTL_LIB_ADJUST_ERR_H_REAR, "H_REAR"},   // entry 3
                      failure_case{7, 1, UTL_LIB_ADJUST_ERR_V_TOP, "V_TOP"},     // entry 6
                      failure_case{12, 1, UTL_LIB_ADJUST_ERR_V_TOP, "V_TOP"},    // entry 11
                      failure_case{13, 1, UTL_LIB_ADJUST_ERR_H_FRONT, "H_FRONT"},  // entry 12
                      failure_case{17, 1, UTL_LIB_ADJUST_ERR_H_FRONT, "H_FRONT"},  // entry 16
                      failure_case{18, 1, UTL_LIB_ADJUST_ERR_V_BOTTOM, "V_BOTTOM"},  // entry 17
                      failure_case{23, 1, UTL_LIB_ADJUST_ERR_V_BOTTOM, "V_BOTTOM"},  // entry 22
                      failure_case{0, 0, UTL_LIB_ADJUST_ERR_DESTINATION, "check_destination"},
                      failure_case{3, 0, UTL_LIB_ADJUST_ERR_V_TOP, "V_TOP"},
                      failure_case{6, 0, UTL_LIB_ADJUST_ERR_H_FRONT, "H_FRONT"}));

TEST_F(EngineAnalysis, FacadeExceptionPassesThroughAndKeepsEarlierPositions) {
    answer_all(24, 6336);
    // Probe 5 reads entry 4. Entries 1..3 are already in h_rear[0..2], h_rear[3] keeps its cleared
    // 0, and no trace line is written.
    scanner.throw_on_call(5);  // entry 4
    _utl_lib_adjust_edge_info info{};
    EXPECT_THROW(engine.analyze_edge_info(&info, 1), host::scripted_scanner_error);
    EXPECT_EQ(info.h_rear[0], pixels_for_call(2));
    EXPECT_EQ(info.h_rear[2], pixels_for_call(4));
    EXPECT_EQ(info.h_rear[3], 0);
    EXPECT_TRUE(traces.lines.empty());
}

TEST_F(EngineAnalysis, StoresTheLow16BitsOfLargePositions) {
    answer_all(24, 6336);
    // 700009 tenths is 70000 px, stored as 70000 - 65536 = 4464. 655360 tenths is 65536 px, which
    // wraps to 0.
    scanner.answer_call(2, {0, 700009u});  // 70000 px into h_rear[0]
    scanner.answer_call(13, {0, 655360u});  // 65536 px into h_front[0]
    _utl_lib_adjust_edge_info info{};
    ASSERT_EQ(engine.analyze_edge_info(&info, 1), UTL_LIB_ADJUST_OK);
    EXPECT_EQ(info.h_rear[0], 70000 - 65536);
    EXPECT_EQ(info.h_front[0], 0);
}

}  // namespace
}  // namespace tovelandrix
