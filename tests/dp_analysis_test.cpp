// Reading one DP chart through the scripted scanner.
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
using testing::dp_rows;
using testing::facade_window;
using testing::same_window;

constexpr const char* trace_prefix = "utl_lib_adjust_dp_timing::analyze_edge_info ";
const std::vector<int> probe_order = {0, 3, 4, 5, 6, 7, 8, 1, 2};

// A record handed in with every byte 0xEE and the paper set.
_utl_lib_adjust_edge_info caller_record(unsigned int destination) {
    // filled_record(0xEE) sets every byte, so any field the analysis leaves alone still reads
    // 0xEEEE and shows up in the same_bytes comparisons below.
    _utl_lib_adjust_edge_info r = testing::filled_record(0xEE);
    // The destination selects the dp_rows row that every probe reads. Only its low-order byte
    // counts, as the last destination test shows.
    r.destination = destination;
    return r;
}

// scanner is declared before guard, so guard is built from a scanner that already exists and is
// destroyed before it. Every test in this fixture gets a fresh scripted scanner, a fresh trace
// capture and a fresh analysis object.
class DpAnalysis : public ::testing::Test {
protected:
    // Answers probes 1..8 (entries 3..8, 1, 2) with the given pixel positions.
    void answer(const std::vector<unsigned int>& pixels) {
        // Call 0 is the set-direction probe (entry 0). Its answer of 12340 tenths is not stored in
        // any field these tests compare.
        scanner.answer_call(0, {0, 12340u});
        // Answers are in tenths of a pixel and the analysis divides by 10, so the extra 5 is
        // dropped. For example, 1035 is answered as 10355 and stored as 1035. Call i + 1 carries
        // pixels[i]: calls 1..3 fill v_top, 4..6 fill v_bottom, 7 fills h_rear[0] and 8 fills
        // h_front[0].
        for (std::size_t i = 0; i < pixels.size(); ++i) scanner.answer_call(i + 1, {0, pixels[i] * 10 + 5});
    }

    scripted_scanner scanner;
    host::scoped_scanner_backend guard{scanner};
    testing::trace_capture traces;
    utl_lib_adjust_dp_timing dp;
};

TEST_F(DpAnalysis, FillsEightPositionsAndLeavesTheRestAsTheCallerPutThem) {
    // Each destination gets its own scanner and backend, so fresh.probes() holds only that run's
    // nine probes.
    for (unsigned int destination : {0u, 1u}) {
        scripted_scanner fresh;
        host::scoped_scanner_backend local(fresh);
        fresh.answer_call(0, {0, 0u});
        // Both groups spread by exactly 35 px (1035 - 1000 and 4335 - 4300), the widest spread
        // that still passes. The DpSpread cases show that 36 fails.
        const unsigned int pixels[8] = {1000, 1035, 1017, 4300, 4335, 4310, 470, 6540};
        for (int i = 0; i < 8; ++i) fresh.answer_call(static_cast<std::size_t>(i + 1), {0, pixels[i] * 10 + 9});

        _utl_lib_adjust_edge_info info = caller_record(destination);
        ASSERT_EQ(dp.analyze_edge_info(&info), UTL_LIB_ADJUST_OK);

        // The expected record differs from the caller's only in the eight stored positions. The
        // destination and every other byte keep the caller's values.
        _utl_lib_adjust_edge_info expected = caller_record(destination);
        for (int i = 0; i < 3; ++i) expected.v_top[i] = static_cast<unsigned short>(pixels[i]);
        for (int i = 0; i < 3; ++i) expected.v_bottom[i] = static_cast<unsigned short>(pixels[3 + i]);
        expected.h_rear[0] = 470;
        expected.h_front[0] = 6540;
        EXPECT_TRUE(testing::same_bytes(info, expected));

        // Probe n must use the window built from entry probe_order[n] of the row for this
        // destination.
        ASSERT_EQ(fresh.probes().size(), probe_order.size());
        for (std::size_t n = 0; n < probe_order.size(); ++n) {
            EXPECT_TRUE(same_window(fresh.probes()[n], facade_window(dp_rows[destination][probe_order[n]])))
                << "probe " << n << ", destination " << destination;
        }
    }
    // Successful runs write no trace line for either destination.
    EXPECT_TRUE(traces.lines.empty());
}

TEST_F(DpAnalysis, ThreeEqualPositionsPass) {
    answer({500, 500, 500, 4000, 4000, 4000, 470, 6540});
    _utl_lib_adjust_edge_info info = caller_record(0);
    EXPECT_EQ(dp.analyze_edge_info(&info), UTL_LIB_ADJUST_OK);
}

struct spread_case {
    // Positions answered to probes 1..8, in the order v_top[0..2], v_bottom[0..2], h_rear[0],
    // h_front[0].
    std::vector<unsigned int> pixels;
    unsigned int code;
    std::string line;  // empty: no trace
    // Number of probes expected before the analysis returns, counting the set-direction probe.
    std::size_t probes;
};

class DpSpread : public DpAnalysis, public ::testing::WithParamInterface<spread_case> {};

// gtest uses this to name a failing parameter by its positions instead of raw bytes.
void PrintTo(const spread_case& c, std::ostream* os) {
    *os << "positions";
    for (unsigned int p : c.pixels) *os << ' ' << p;
}

// The top group is checked right after probe 3 and the bottom group right after probe 6. A top
// failure therefore stops after 4 probes and a bottom failure after 7.
TEST_P(DpSpread, ChecksEachGroupAfterItsThreeProbes) {
    const spread_case c = GetParam();
    answer(c.pixels);
    _utl_lib_adjust_edge_info info = caller_record(1);
    EXPECT_EQ(dp.analyze_edge_info(&info), c.code);
    EXPECT_EQ(scanner.probes().size(), c.probes);
    if (c.line.empty()) {
        EXPECT_TRUE(traces.lines.empty());
        return;
    }
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].line, trace_prefix + c.line);
    // Both DP and engine failure traces carry these fixed values in a, b and c.
    EXPECT_EQ(traces.lines[0].a, 0x3002);
    EXPECT_EQ(traces.lines[0].b, 0x102);
    EXPECT_EQ(traces.lines[0].c, 0);
    // Positions of the probes made are stored, nothing else.
    _utl_lib_adjust_edge_info expected = caller_record(1);
    for (std::size_t i = 0; i < 3; ++i) expected.v_top[i] = static_cast<unsigned short>(c.pixels[i]);
    // The bottom positions are stored only when the bottom group was read. That happens exactly
    // when more than the set-direction probe and the three top probes were made.
    if (c.probes > 4) {
        for (std::size_t i = 0; i < 3; ++i) expected.v_bottom[i] = static_cast<unsigned short>(c.pixels[3 + i]);
    }
    EXPECT_TRUE(testing::same_bytes(info, expected));
}

// The first two cases set the limit: a 35 px spread gives code 0 with nine probes, and 36 px gives
// code 18 after four. The last case has its maximum first and its minimum second. The logged 65535
// and 0 show that the group is scanned for its true extremes as unsigned values.
INSTANTIATE_TEST_SUITE_P(
    Cases, DpSpread,
    ::testing::Values(spread_case{{1000, 1035, 1017, 4300, 4310, 4320, 470, 6540}, 0, "", 9},
                      spread_case{{1000, 1036, 1017, 4300, 4310, 4320, 470, 6540}, 18,
                                  "differ error edge_posi_max = 1036, edge_posi_min = 1000\n", 4},
                      spread_case{{1000, 1035, 1017, 4300, 4336, 4310, 470, 6540}, 18,
                                  "differ error2 edge_posi_max = 4336, edge_posi_min = 4300\n", 7},
                      // smallest and largest anywhere in the group; unsigned 16-bit values
                      spread_case{{65535, 0, 3, 4300, 4310, 4320, 470, 6540}, 18,
                                  "differ error edge_posi_max = 65535, edge_posi_min = 0\n", 4}));

struct failure_case {
    // Index of the probe answered with a failure code. 0 is the set-direction probe, 1..8 the
    // position probes.
    std::size_t failing_call;
    unsigned int code;
    const char* line;
};

class DpFailure : public DpAnalysis, public ::testing::WithParamInterface<failure_case> {};

void PrintTo(const failure_case& c, std::ostream* os) { *os << "failure at probe " << c.failing_call; }

TEST_P(DpFailure, StoresTheFailingProbesPositionAndStops) {
    const failure_case c = GetParam();
    const std::vector<unsigned int> pixels = {1000, 1010, 1020, 4300, 4310, 4320, 470, 6540};
    answer(pixels);
    // The failing probe still leaves a position behind: 77777 tenths, 7777 px.
    scanner.answer_call(c.failing_call, {0xDEADu, 77777u});
    _utl_lib_adjust_edge_info info = caller_record(0);
    EXPECT_EQ(dp.analyze_edge_info(&info), c.code);
    // The analysis stops at the failing probe, so no later window is ever requested.
    EXPECT_EQ(scanner.probes().size(), c.failing_call + 1);
    ASSERT_EQ(traces.lines.size(), 1u);
    EXPECT_EQ(traces.lines[0].line, std::string(trace_prefix) + c.line);

    _utl_lib_adjust_edge_info expected = caller_record(0);
    unsigned short* fields[8] = {&expected.v_top[0],    &expected.v_top[1],    &expected.v_top[2],
                                 &expected.v_bottom[0], &expected.v_bottom[1], &expected.v_bottom[2],
                                 &expected.h_rear[0],   &expected.h_front[0]};
    // fields[n - 1] receives probe n's position. Every probe before the failing one is stored
    // normally.
    for (std::size_t n = 1; n < c.failing_call; ++n) *fields[n - 1] = static_cast<unsigned short>(pixels[n - 1]);
    // The failing probe's own field still gets its 7777 px. A failure at call 0 stores nothing,
    // because the set-direction probe has no field.
    if (c.failing_call > 0) *fields[c.failing_call - 1] = 7777;
    EXPECT_TRUE(testing::same_bytes(info, expected));
}

INSTANTIATE_TEST_SUITE_P(Steps, DpFailure,
                         ::testing::Values(failure_case{0, 42, "check_original_set_dir -ERR-\n"},
                                           failure_case{1, 10, "V_TOP -ERR-\n"},
                                           failure_case{2, 10, "V_TOP -ERR-\n"},
                                           failure_case{6, 11, "V_BOTTOM -ERR-\n"},
                                           failure_case{7, 8, "H_REAR -ERR-\n"},
                                           failure_case{8, 9, "H_FRONT -ERR-\n"}));

TEST_F(DpAnalysis, FailingProbeFieldGetsWhatThePositionVariableHolds) {
    // The facade leaves the variable alone: it still holds the previous pixel
    // position, which get_calib_posi_data divides by 10 once more.
    answer({1000, 1010, 1020, 4300, 4310, 4320, 470, 6540});
    // Code 5 with no position means the facade writes nothing. The analysis reuses one position
    // variable, so probe 2 sees 1000 from probe 1, and dividing again gives 100. The returned code
    // is still ERR_V_TOP, not 5.
    scanner.answer_call(2, {5, std::nullopt});
    _utl_lib_adjust_edge_info info = caller_record(0);
    EXPECT_EQ(dp.analyze_edge_info(&info), UTL_LIB_ADJUST_ERR_V_TOP);
    EXPECT_EQ(info.v_top[0], 1000);
    EXPECT_EQ(info.v_top[1], 100);
    EXPECT_EQ(info.v_top[2], 0xEEEE);
}

TEST_F(DpAnalysis, DestinationOutsideTheTableFailsAtTheSetDirectionProbe) {
    // A scanner finds no edge in an all-zero window.
    scanner.answer_window(DVC_SCN_CALIB_POSI_ATTR_{}, {host::scripted_code_no_edge, std::nullopt});
    scanner.set_default_answer({0, 5000u});
    for (unsigned int destination : {2u, 255u, 0x1FFu}) {
        _utl_lib_adjust_edge_info info = caller_record(destination);
        const _utl_lib_adjust_edge_info before = info;
        EXPECT_EQ(dp.analyze_edge_info(&info), UTL_LIB_ADJUST_ERR_SET_DIR) << destination;
        // A set-direction failure writes nothing into the record.
        EXPECT_TRUE(testing::same_bytes(info, before));
    }
    for (const auto& w : scanner.probes()) EXPECT_TRUE(same_window(w, DVC_SCN_CALIB_POSI_ATTR_{}));
    // The low-order byte alone selects the row: 0x100 is row 0.
    scanner.set_default_answer({0, 5000u});
    _utl_lib_adjust_edge_info info = caller_record(0x100);
    EXPECT_EQ(dp.analyze_edge_info(&info), UTL_LIB_ADJUST_OK);
    EXPECT_TRUE(same_window(scanner.probes().back(), facade_window(dp_rows[0][2])));
}

TEST_F(DpAnalysis, FacadeExceptionPassesThrough) {
    answer({1000, 1010, 1020, 4300, 4310, 4320, 470, 6540});
    // Call 4 is entry 6, the first bottom probe. The three top positions are already stored,
    // v_bottom[0] is untouched, and the exception reaches the caller.
    scanner.throw_on_call(4);
    _utl_lib_adjust_edge_info info = caller_record(0);
    EXPECT_THROW(dp.analyze_edge_info(&info), host::scripted_scanner_error);
    EXPECT_EQ(info.v_top[2], 1020);
    EXPECT_EQ(info.v_bottom[0], 0xEEEE);
}

}  // namespace
}  // namespace tovelandrix
