// The six adjustment formulas, on the stated cases.
#include <gtest/gtest.h>

#include <cmath>

#include "record_builder.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

using testing::zero_record;

struct timing_case {
    unsigned short v0, v1, v2;
    short timing;
};

class CalcTiming : public ::testing::TestWithParam<timing_case> {};

// The output starts at 12345, which no case expects, so a call that leaves the output unwritten
// cannot pass.
TEST_P(CalcTiming, HalfKeepingMeanLessReferenceTowardZero) {
    const timing_case c = GetParam();
    _utl_lib_adjust_edge_info e = zero_record();
    e.v_top[0] = c.v0;
    e.v_top[1] = c.v1;
    e.v_top[2] = c.v2;
    short timing = 12345;
    utl_lib_adjust_calc_impl().calc_timing(e, &timing, 472);
    EXPECT_EQ(timing, c.timing);
}

// In the last case three values of 65535 give 65535 - 472 = 65063, which is above the short limit
// of 32767, so the expected value is 65063 - 65536 = -473.
INSTANTIATE_TEST_SUITE_P(Cases, CalcTiming,
                         ::testing::Values(timing_case{480, 470, 477, 2}, timing_case{475, 470, 474, 0},
                                           timing_case{470, 471, 470, -1},  // -1.5 toward zero
                                           timing_case{470, 470, 471, -2},  // first halving drops the half
                                           timing_case{475, 474, 475, 2},   // +2.5 toward zero
                                           timing_case{0, 0, 0, -472},
                                           // 65535 - 472 does not fit: low 16 bits kept
                                           timing_case{65535, 65535, 65535, static_cast<short>(65063 - 65536)}));

struct center_case {
    unsigned short front, rear, width;
    short center;
};

class CalcCenter : public ::testing::TestWithParam<center_case> {};

// The output starts at 999, which no case expects, so a call that leaves the output unwritten
// fails.
TEST_P(CalcCenter, MidpointLessHalfWidth) {
    const center_case c = GetParam();
    _utl_lib_adjust_edge_info e = zero_record();
    e.h_front[0] = c.front;
    e.h_rear[0] = c.rear;
    short center = 999;
    utl_lib_adjust_calc_impl().calc_center(e, &center, c.width);
    EXPECT_EQ(center, c.center);
}

// Every case fits the reading that each half is taken separately in integer division. In the third
// case 6599 / 2 = 3299 less 6600 / 2 = 3300 gives -1, where one joint half of -0.5 would truncate
// to 0. The last case gives 65535, which is stored as -1.
INSTANTIATE_TEST_SUITE_P(Cases, CalcCenter,
                         ::testing::Values(center_case{6551, 470, 7015, 3}, center_case{6543, 472, 7015, 0},
                                           center_case{6127, 472, 6600, -1}, center_case{0, 0, 7015, -3507},
                                           center_case{65535, 65535, 0, static_cast<short>(65535 - 65536)}));

struct main_scale_case {
    unsigned short front, rear;
    double percent;
};

class CalcMainScale : public ::testing::TestWithParam<main_scale_case> {};

// Gives gtest a readable name for each case, its two positions, in place of raw bytes in failure
// messages.
void PrintTo(const main_scale_case& c, std::ostream* os) { *os << c.front << " - " << c.rear; }

// Each expected percentage is the shortfall of front minus rear below 6070, divided by 6070 and
// multiplied by 100. For example, 6551 - 470 = 6081 is 11 over the reference, so -11 / 6070 × 100
// ≈ -0.1812.
TEST_P(CalcMainScale, ShortfallInPercentBitExact) {
    const main_scale_case c = GetParam();
    _utl_lib_adjust_edge_info e = zero_record();
    e.h_front[0] = c.front;
    e.h_rear[0] = c.rear;
    double scale = -1.0;
    utl_lib_adjust_calc_impl().calc_main_scale(e, &scale, 6070);
    // Comparing doubles with EXPECT_EQ needs the identical bit pattern, so reordering the division
    // and the multiplication inside the formula can move the last bits and fail these cases.
    EXPECT_EQ(scale, c.percent);  // exact, not near
}

INSTANTIATE_TEST_SUITE_P(Cases, CalcMainScale,
                         ::testing::Values(main_scale_case{6542, 472, 0.0},
                                           main_scale_case{6551, 470, -0.18121911037891625},
                                           main_scale_case{5935, 472, 9.999999999999998},     // S = 5463
                                           main_scale_case{7149, 472, -10.000000000000009},   // S = 6677
                                           main_scale_case{0, 472, 107.77594728171334}));     // S = -472

// The means are truncated: (480 + 470 + 477) / 3 = 475 and 28356 / 3 = 9452. That is a span of
// 8977 against 8976, so (8976 - 8977) / 8976 × 100 ≈ -0.01114.
TEST(CalcSubScale, TruncatedMeansAndTheSameThreeSteps) {
    _utl_lib_adjust_edge_info e = testing::make_record({480, 470, 477, 0, 0, 0}, {9452, 9449, 9455, 0, 0, 0},
                                                       {0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}, 0);
    double scale = 0;
    utl_lib_adjust_calc_impl().calc_sub_scale(e, &scale, 8976);
    EXPECT_EQ(scale, -0.011140819964339244);

    // With the bottom group zeroed the span becomes 0 - 475 = -475, and (8976 + 475) / 8976 × 100
    // ≈ 105.28.
    for (unsigned short& b : e.v_bottom) b = 0;  // the reduced set
    utl_lib_adjust_calc_impl().calc_sub_scale(e, &scale, 8976);
    EXPECT_EQ(scale, 105.2807486631016);
}

struct angle_case {
    unsigned short rear0, rear1, front0, front1, top0, top1, bottom0, bottom1;
    short angle[4];
};

class CalcAngle : public ::testing::TestWithParam<angle_case> {};

TEST_P(CalcAngle, FourSkewTerms) {
    const angle_case c = GetParam();
    _utl_lib_adjust_edge_info e = zero_record();
    e.h_rear[0] = c.rear0;
    e.h_rear[1] = c.rear1;
    e.h_front[0] = c.front0;
    e.h_front[1] = c.front1;
    e.v_top[0] = c.top0;
    e.v_top[1] = c.top1;
    e.v_top[2] = 60000;  // not read: the top term takes v_top[1]
    e.v_bottom[0] = c.bottom0;
    e.v_bottom[1] = c.bottom1;
    e.v_bottom[2] = 60000;
    // The value 111 in the first four slots catches a term left unwritten, since no case expects
    // 111. The value 222 in slots 4 and 5 catches writes past the four terms.
    short angle[6] = {111, 111, 111, 111, 222, 222};
    utl_lib_adjust_calc_impl().calc_angle(e, angle, 590);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(angle[i], c.angle[i]) << "angle[" << i << "]";
    EXPECT_EQ(angle[4], 222);  // nothing written past the four values
    EXPECT_EQ(angle[5], 222);
}

// In the last case, 177483 - 196608 = -19125 is the sum reduced by three times 65536.
INSTANTIATE_TEST_SUITE_P(Cases, CalcAngle,
                         ::testing::Values(angle_case{472, 468, 6545, 6540, 474, 471, 9447, 9452, {8, -9, -3, -8}},
                                           angle_case{472, 472, 6543, 6543, 472, 472, 9449, 9449, {0, 0, 0, 0}},
                                           angle_case{472, 472, 6543, 6543, 470, 472, 9449, 9449, {-3, 3, 0, 3}},
                                           angle_case{470, 0, 6551, 0, 480, 470, 0, 0, {505, -6839, 6823, -505}},
                                           // largest differences: 580509030 / 8504 = 68263 and
                                           // / 5315 = 109220; no overflow, low 16 bits of the sums kept
                                           angle_case{65535, 0, 65535, 0, 65535, 0, 65535, 0,
                                                      {static_cast<short>(177483 - 196608),
                                                       static_cast<short>(-177483 + 196608),
                                                       static_cast<short>(177483 - 196608),
                                                       static_cast<short>(-177483 + 196608)}}));;

// Each expected term is a group's index-0 minus index-1 difference, times 8858, divided by the run
// that is not zero, truncated toward zero. For example, the rear difference is 470 - 0 = 470.
TEST(CalcAngle, ZeroRunsGiveZeroTermsInsteadOfDividing) {
    _utl_lib_adjust_edge_info e =
        testing::make_record({480, 470, 0, 0, 0, 0}, {100, 0, 0, 0, 0, 0}, {6551, 0, 0, 0, 0}, {470, 0, 0, 0, 0}, 0);
    short angle[4];
    utl_lib_adjust_calc_impl().calc_angle(e, angle, 5905);  // short run 0, long run 3189
    const short rear = static_cast<short>(470 * 8858 / 3189);
    const short front = static_cast<short>(6551 * 8858 / 3189);
    EXPECT_EQ(angle[0], rear);
    EXPECT_EQ(angle[1], -front);
    EXPECT_EQ(angle[2], front);
    EXPECT_EQ(angle[3], -rear);
    utl_lib_adjust_calc_impl().calc_angle(e, angle, 9094);  // long run 0, short run -3189
    // Here 10 is v_top[0] - v_top[1] = 480 - 470 and 100 is v_bottom[0] - v_bottom[1]. Dividing by
    // the negative run flips their signs: 88580 / -3189 gives -27.
    const short top = static_cast<short>(10 * 8858 / -3189);
    const short bottom = static_cast<short>(100 * 8858 / -3189);
    EXPECT_EQ(angle[0], top);
    EXPECT_EQ(angle[1], -top);
    EXPECT_EQ(angle[2], bottom);
    EXPECT_EQ(angle[3], -top);
}

// A reference of 0 turns the percentage into an IEEE division by zero. A span of 10 gives -10 / 0,
// which is negative infinity, and a span of 0 gives 0 / 0, which is NaN; neither is reported as a
// failure.
TEST(CalcScale, ZeroReferenceSpanGivesTheIeeeQuotient) {
    _utl_lib_adjust_edge_info e = zero_record();
    e.h_front[0] = 10;
    double scale = 0;
    utl_lib_adjust_calc_impl().calc_main_scale(e, &scale, 0);
    EXPECT_TRUE(std::isinf(scale) && scale < 0);
    e.h_front[0] = 0;
    utl_lib_adjust_calc_impl().calc_main_scale(e, &scale, 0);
    EXPECT_TRUE(std::isnan(scale));
}

TEST(CalcMargin, StatedExample) {
    _utl_lib_adjust_edge_info e = testing::make_record({0, 0, 0, 240, 233, 241}, {0, 0, 0, 9690, 9688, 9689},
                                                       {0, 0, 6781, 6784, 6780}, {0, 0, 239, 242, 240}, 0);
    _utl_lib_adjust_engine_result r;
    // Filling every byte with 0x11 means any field the call writes differs from the snapshot taken
    // below.
    std::memset(&r, 0x11, sizeof r);
    r.timing = -5;
    r.center = 4;
    // The snapshot comparison covers only the bytes laid out before margin, so fields placed after
    // the margins are not checked.
    const _utl_lib_adjust_engine_result before = r;
    utl_lib_adjust_calc_impl().calc_margin(e, &r, 7015, 9921);
    EXPECT_EQ(r.margin[0], 0);   // from 0.5
    EXPECT_EQ(r.margin[1], 5);   // from 5.5
    EXPECT_EQ(r.margin[2], -2);  // from -2.5, toward zero
    EXPECT_EQ(r.margin[3], 11);  // from 11.5
    // Nothing but the margins is written.
    EXPECT_EQ(std::memcmp(&r, &before, offsetof(_utl_lib_adjust_engine_result, margin)), 0);
}

// These read positions, with widths 7015 and 9921, are the chart layout for which all four margins
// come out zero.
TEST(CalcMargin, NominalPositionsGiveZero) {
    _utl_lib_adjust_edge_info e = testing::make_record({0, 0, 0, 236, 236, 236}, {0, 0, 0, 9685, 9685, 9685},
                                                       {0, 0, 6779, 6779, 6779}, {0, 0, 236, 236, 236}, 0);
    _utl_lib_adjust_engine_result r{};
    utl_lib_adjust_calc_impl().calc_margin(e, &r, 7015, 9921);
    for (short m : r.margin) EXPECT_EQ(m, 0);
}

// The records differ only in destination, v_top[3..5] and h_rear[4], so equal outputs show the
// three formulas do not depend on those fields.
TEST(CalcFormulas, IgnoreDestinationAndFieldsTheyDoNotRead) {
    utl_lib_adjust_calc_impl calc;
    _utl_lib_adjust_edge_info a = testing::make_record({480, 470, 477, 0, 0, 0}, {0, 0, 0, 0, 0, 0},
                                                       {6551, 0, 0, 0, 0}, {470, 0, 0, 0, 0}, 0);
    _utl_lib_adjust_edge_info b = a;
    b.destination = 1;
    b.v_top[3] = b.v_top[4] = b.v_top[5] = 999;
    b.h_rear[4] = 12;
    short ta, tb, ca, cb;
    double ma, mb;
    calc.calc_timing(a, &ta, 472);
    calc.calc_timing(b, &tb, 472);
    calc.calc_center(a, &ca, 7015);
    calc.calc_center(b, &cb, 7015);
    calc.calc_main_scale(a, &ma, 6070);
    calc.calc_main_scale(b, &mb, 6070);
    EXPECT_EQ(ta, tb);
    EXPECT_EQ(ca, cb);
    EXPECT_EQ(ma, mb);
}

}  // namespace
}  // namespace tovelandrix
