// From a reference and a target DP chart to the DP's adjustment values.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "record_builder.h"
#include "scripted_scanner.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

using host::scripted_scanner;

// A DP record with equal positions in each group of three.
_utl_lib_adjust_edge_info chart(unsigned short top, unsigned short bottom, unsigned short front,
                                unsigned short rear) {
    return testing::make_record({top, top, top, 1, 2, 3}, {bottom, bottom, bottom, 4, 5, 6}, {front, 7, 8, 9, 10},
                                {rear, 11, 12, 13, 14}, 0);
}

struct steps {
    unsigned short sub_scale, timing, center;
};

struct dp_case {
    _utl_lib_adjust_edge_info ref, target;
    steps step;
    std::array<short, 3> result;
};

std::array<short, 3> run(const dp_case& c, scripted_scanner& scanner) {
    scanner.set_onestep(c.step.sub_scale, c.step.timing, c.step.center);
    host::scoped_scanner_backend guard(scanner);
    _utl_lib_adjust_dp_result r{-1, -1, -1};
    EXPECT_EQ(utl_lib_adjust_dp_timing().calc_dp_adjust(c.ref, c.target, &r, 1), UTL_LIB_ADJUST_OK);
    return {r.sub_scale, r.timing, r.center};
}

class DpAdjust : public ::testing::TestWithParam<dp_case> {};

void PrintTo(const dp_case& c, std::ostream* os) {
    *os << "steps " << c.step.sub_scale << ',' << c.step.timing << ',' << c.step.center;
}

TEST_P(DpAdjust, StatedCases) {
    scripted_scanner scanner;
    EXPECT_EQ(run(GetParam(), scanner), GetParam().result);
}

const _utl_lib_adjust_edge_info reference = chart(200, 4700, 6500, 500);
const _utl_lib_adjust_edge_info target = chart(210, 4701, 6520, 520);

INSTANTIATE_TEST_SUITE_P(
    Cases, DpAdjust,
    ::testing::Values(dp_case{reference, target, {1000, 4233, 4233}, {20, 10, 20}},
                      dp_case{reference, target, {1000, 10000, 10000}, {20, 4, 8}},
                      // the single-precision step size makes 0.2 % give 7 steps, not 8
                      dp_case{chart(207, 4707, 6460, 540), chart(173, 4664, 6491, 472), {2500, 5000, 5000}, {7, -27, -16}},
                      dp_case{reference, chart(190, 4699, 6480, 480), {1000, 4233, 4233}, {-20, -10, -20}},
                      dp_case{reference, reference, {1, 1, 1}, {0, 0, 0}},
                      dp_case{reference, reference, {65535, 65535, 65535}, {0, 0, 0}}));

TEST(DpAdjustMeans, BothHalvingsRoundDown) {
    // Tops 201, 200, 202: (201 + 202) / 2 = 201, then (201 + 200) / 2 = 200.
    _utl_lib_adjust_edge_info ref = chart(200, 4700, 6500, 500);
    _utl_lib_adjust_edge_info tgt = ref;
    tgt.v_top[0] = 201;
    tgt.v_top[1] = 200;
    tgt.v_top[2] = 202;
    scripted_scanner scanner;
    EXPECT_EQ(run(dp_case{ref, tgt, {1000, 4233, 4233}, {}}, scanner), (std::array<short, 3>{0, 0, 0}));
    // A mid-point of 6963 / 2 rounds down as well (3481): c = 3500 - 3481 = 19.
    tgt = ref;
    tgt.h_front[0] = 6491;
    tgt.h_rear[0] = 472;
    EXPECT_EQ(run(dp_case{ref, tgt, {1000, 10000, 5000}, {}}, scanner)[2], -16);
}

TEST(DpAdjustOnestep, RequestedOnceWithAClearedRecordBeforeCalcEnableIsLookedAt) {
    for (unsigned char enable : {0, 1, 2, 255}) {
        scripted_scanner scanner;
        scanner.set_onestep(1000, 4233, 4233);
        host::scoped_scanner_backend guard(scanner);
        _utl_lib_adjust_dp_result r{111, 222, 333};
        EXPECT_EQ(utl_lib_adjust_dp_timing().calc_dp_adjust(reference, target, &r, enable), UTL_LIB_ADJUST_OK);
        ASSERT_EQ(scanner.onestep_calls().size(), 1u);
        const DVC_SCN_CALIB_ADJUST_ONESTEPDATA_ zero{};
        EXPECT_EQ(std::memcmp(&scanner.onestep_calls()[0].received, &zero, sizeof zero), 0);
        EXPECT_EQ(scanner.onestep_calls()[0].select, 0u);
        if (enable == 0) {
            EXPECT_EQ(r.sub_scale, 111);
            EXPECT_EQ(r.timing, 222);
            EXPECT_EQ(r.center, 333);
        } else {
            EXPECT_EQ(r.sub_scale, 20);
            EXPECT_EQ(r.timing, 10);
            EXPECT_EQ(r.center, 20);
        }
    }
}

TEST(DpAdjustOnestep, FacadeExceptionLeavesTheResultUntouched) {
    scripted_scanner scanner;
    scanner.throw_on_onestep(true);
    host::scoped_scanner_backend guard(scanner);
    _utl_lib_adjust_dp_result r{1, 2, 3};
    EXPECT_THROW(utl_lib_adjust_dp_timing().calc_dp_adjust(reference, target, &r, 1), host::scripted_scanner_error);
    EXPECT_EQ(r.sub_scale, 1);
    EXPECT_EQ(r.timing, 2);
    EXPECT_EQ(r.center, 3);
}

// Non-finite and out-of-range quotients saturate to the 32-bit range (NaN
// as 0) before the low 16 bits are kept: INT32_MAX keeps 0xFFFF (-1),
// INT32_MIN keeps 0, and the negation of either keeps 1 or 0.
struct degenerate_case {
    const char* what;
    _utl_lib_adjust_edge_info ref, target;
    steps step;
    std::array<short, 3> result;
};

class DpAdjustDegenerate : public ::testing::TestWithParam<degenerate_case> {};

void PrintTo(const degenerate_case& c, std::ostream* os) { *os << c.what; }

TEST_P(DpAdjustDegenerate, DefinedResultAndReturnsZero) {
    const degenerate_case& c = GetParam();
    scripted_scanner scanner;
    EXPECT_EQ(run(dp_case{c.ref, c.target, c.step, {}}, scanner), c.result) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DpAdjustDegenerate,
    ::testing::Values(
        // steps 0: ratio 0.2 / 0 = +inf -> INT32_MAX; t = -10 / 0 = -inf -> INT32_MIN, negated 2^31 -> 0;
        // c = -20 / 0 -> INT32_MIN, negated -> 0
        degenerate_case{"zero steps", reference, target, {0, 0, 0}, {-1, 0, 0}},
        // identical charts with zero steps: 0 / 0 is NaN -> 0
        degenerate_case{"zero steps, no deviation", reference, reference, {0, 0, 0}, {0, 0, 0}},
        // zero reference distance: ratio -inf; x = 200 - 210 x -inf / 100 = +inf -> t = -1 (low 16 bits)
        degenerate_case{"zero reference distance", chart(200, 200, 6500, 500), target, {1000, 4233, 4233},
                        {0, 1, 20}},
        // distances beyond the 16-bit range wrap before the ratio: len_ref = 60000 - 0 is -5536
        degenerate_case{"wrapped distance", chart(0, 60000, 6500, 500), chart(0, 60000, 6500, 500),
                        {1, 1, 1}, {0, 0, 0}},
        // quotients beyond 32 bits: len_ref 1 against len_tgt -32768 gives ratio 3276900 % and
        // 3276900 / 0.00001 saturates (-1); the target top 40000 is -25536 as 16 bits, so
        // x = 836814720, t = its low 16 bits -14464, and -14464 / 0.00023622047 px per step
        // = -61230596.x, negated 61230596, low 16 bits 20312; c = 0 - 65535 = 1 px gives -4233
        degenerate_case{"large quotients", chart(0, 1, 0, 0), chart(40000, 7232, 65535, 65535), {1, 1, 1},
                        {-1, 20312, -4233}}));

TEST(DpAdjustWithoutOnestepData, ZeroStepsFromAFailingFacadeStillReturnZero) {
    scripted_scanner scanner;  // nothing configured: the record stays cleared
    host::scoped_scanner_backend guard(scanner);
    _utl_lib_adjust_dp_result r{5, 5, 5};
    EXPECT_EQ(utl_lib_adjust_dp_timing().calc_dp_adjust(reference, target, &r, 1), UTL_LIB_ADJUST_OK);
    EXPECT_EQ(r.sub_scale, -1);
    EXPECT_EQ(r.timing, 0);
    EXPECT_EQ(r.center, 0);
}

}  // namespace
}  // namespace tovelandrix
