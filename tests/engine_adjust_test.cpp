// From an analysed engine chart to the engine's adjustment values.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>

#include "record_builder.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

using result_fields = std::array<short, 12>;

// Flattens the result into a fixed order that later tests index by position: 0 main_scale, 1
// sub_scale, 2 timing, 3 center, 4..7 angle, 8..11 margin.
result_fields fields_of(const _utl_lib_adjust_engine_result& r) {
    return {r.main_scale, r.sub_scale, r.timing,    r.center,    r.angle[0],  r.angle[1],
            r.angle[2],   r.angle[3],  r.margin[0], r.margin[1], r.margin[2], r.margin[3]};
}

result_fields adjust(const _utl_lib_adjust_edge_info& info) {
    _utl_lib_adjust_engine_result r;
    // Filling with 0x6B makes any field the calculation skipped show up as a non-zero 0x6B6B.
    std::memset(&r, 0x6B, sizeof r);
    EXPECT_EQ(utl_lib_adjust_engine_timing().calc_engine_adjust(info, &r), UTL_LIB_ADJUST_OK);
    return fields_of(r);
}

// The spans 6128 - 473 = 5655 and 9727 - 472 = 9255 equal the 11 x 17 nominal spans listed further
// down. Timing and margins are at their nominal 472 and 236, so every result field is zero.
_utl_lib_adjust_edge_info nominal_11x17() {
    return testing::make_record({472, 472, 472, 236, 236, 236}, {9727, 9727, 9727, 9964, 9964, 9964},
                                {6128, 6128, 6364, 6364, 6364}, {473, 473, 236, 236, 236}, 1);
}

// The same layout for 297 x 420 mm: 6542 - 472 = 6070 and 9448 - 472 = 8976.
_utl_lib_adjust_edge_info nominal_a3() {
    return testing::make_record({472, 472, 472, 236, 236, 236}, {9448, 9448, 9448, 9685, 9685, 9685},
                                {6542, 6542, 6779, 6779, 6779}, {472, 472, 236, 236, 236}, 0);
}

TEST(EngineAdjust, NominalChartsGiveAllZero) {
    EXPECT_EQ(adjust(nominal_11x17()), result_fields{});
    EXPECT_EQ(adjust(nominal_a3()), result_fields{});
}

TEST(EngineAdjust, MarginsReadTheUnconvertedTiming) {
    _utl_lib_adjust_edge_info info = nominal_11x17();
    info.v_top[0] = info.v_top[1] = info.v_top[2] = 519;  // timing 47 px
    // sub_scale 5 comes from span 9727 - 519 = 9208: (1 - 9208 / 9255) x 100 is about 0.508 %,
    // which gives 5 tenths. Timing -19 is 47 px converted and negated. margin[1] and margin[3] are
    // also -19, the tenths of -47 px, which shows they take the timing in pixels.
    EXPECT_EQ(adjust(info), (result_fields{0, 5, -19, 0, 0, 0, 0, 0, 0, -19, 0, -19}));
}

TEST(EngineAdjust, AllZeroRecordForBothPapers) {
    // With every position zero, both spans are 0, so each scale is (1 - 0) x 100 x 10 = 1000.
    // Timing is -472 px, or -199.8 tenths, which truncates to -199 and negates to 199. The
    // midpoint 0 lies 3507 px below (472 + 6542) / 2, which converts to -1484 and negates to 1484.
    EXPECT_EQ(adjust(testing::zero_record(0)),
              (result_fields{1000, 1000, 199, 1484, 0, 0, 0, 0, 1384, 99, -4155, -7900}));
    EXPECT_EQ(adjust(testing::zero_record(1)),
              (result_fields{1000, 1000, 199, 1397, 0, 0, 0, 0, 1297, 99, -3891, -8136}));
}

TEST(EngineAdjust, AnyNonZeroDestinationIsThe11x17Layout) {
    _utl_lib_adjust_edge_info info = nominal_11x17();
    info.v_top[0] = 480;
    info.h_rear[1] = 460;
    const result_fields one = adjust(info);
    // Destinations 2, 256 and 0xFFFFFFFF must all match destination 1, because only zero selects
    // the 297 x 420 mm layout.
    for (unsigned int destination : {2u, 256u, 0xFFFFFFFFu}) {
        info.destination = destination;
        EXPECT_EQ(adjust(info), one) << "destination " << destination;
    }
    info.destination = 0;
    const result_fields zero = adjust(info);
    // Timing and angle do not depend on the paper. Main scale and center are measured against the
    // paper's own span and midpoint.
    EXPECT_EQ(zero[2], one[2]);  // timing
    for (int i = 4; i < 8; ++i) EXPECT_EQ(zero[i], one[i]);  // angle
    EXPECT_NE(zero[0], one[0]);  // main_scale
    EXPECT_NE(zero[3], one[3]);  // center
}

TEST(EngineAdjust, PreviousResultContentsAreNeverRead) {
    const _utl_lib_adjust_edge_info info = nominal_a3();
    // Whatever the result held before, every field is overwritten.
    for (int byte : {0x00, 0x7F, 0x80, 0xFF}) {
        _utl_lib_adjust_engine_result r;
        std::memset(&r, byte, sizeof r);
        utl_lib_adjust_engine_timing().calc_engine_adjust(info, &r);
        EXPECT_EQ(fields_of(r), result_fields{});
    }
}

// Scale conversion through main_scale: (1 - S / ref_span) x 100, then x 10 toward zero.
struct scale_case {
    unsigned int destination;
    // The span is front - rear taken as a signed difference, so rear 65535 with front 0 is -65535.
    unsigned short front, rear;
    // Expected main_scale in tenths of a percent.
    short tenths;
};

class EngineScaleConversion : public ::testing::TestWithParam<scale_case> {};

void PrintTo(const scale_case& c, std::ostream* os) {
    *os << "destination " << c.destination << ", span " << c.front << " - " << c.rear;
}

TEST_P(EngineScaleConversion, TruncatesTowardZeroInDouble) {
    const scale_case c = GetParam();
    _utl_lib_adjust_edge_info info = c.destination == 0 ? nominal_a3() : nominal_11x17();
    info.h_front[0] = c.front;
    info.h_rear[0] = c.rear;
    EXPECT_EQ(adjust(info)[0], c.tenths);
}

INSTANTIATE_TEST_SUITE_P(Cases, EngineScaleConversion,
                         ::testing::Values(scale_case{1, 6072, 472, 9},     // 0.972590627763037 %
                                           scale_case{1, 6182, 472, -9},    // -0.972590627763048 %, not -10
                                           scale_case{0, 5935, 472, 99},    // 9.999999999999998 %, not 100
                                           scale_case{0, 6542, 472, 0},
                                           scale_case{0, 0, 65535, 11796},  // largest shortfall
                                           scale_case{0, 65535, 0, -9796}));

// Each paper's nominal spans: 6070 across and 8976 along for 297 x 420 mm,
// 5655 and 9255 for 11 x 17 in. A sweep of measured spans around them,
// against the scale worked out here, pins each one: a span off by a pixel
// moves the truncated tenths of many of these.
struct reference_span_case {
    unsigned int destination;
    bool along;  // sub scale (top to bottom) instead of main scale (rear to front)
    int nominal_span;
};

class NominalReferenceSpans : public ::testing::TestWithParam<reference_span_case> {};

void PrintTo(const reference_span_case& c, std::ostream* os) {
    *os << "destination " << c.destination << (c.along ? ", sub scale" : ", main scale") << ", span "
        << c.nominal_span;
}

TEST_P(NominalReferenceSpans, ScaleIsMeasuredAgainstThePapersSpan) {
    const reference_span_case c = GetParam();
    int wrong = 0;
    // 1201 spans from nominal - 600 to nominal + 600. Mismatches are counted rather than reported
    // one by one.
    for (int span = c.nominal_span - 600; span <= c.nominal_span + 600; ++span) {
        _utl_lib_adjust_edge_info info = c.destination == 0 ? nominal_a3() : nominal_11x17();
        if (c.along) {
            // For the sub scale, every v_bottom is set to 472 + span against the nominal v_top of
            // 472.
            for (unsigned short& v : info.v_bottom) v = static_cast<unsigned short>(472 + span);
        } else {
            info.h_front[0] = static_cast<unsigned short>(info.h_rear[0] + span);
        }
        const double percent = (1.0 - static_cast<double>(span) / c.nominal_span) * 100.0;
        // This is the same double computation, truncated toward zero by the int cast. For example,
        // span 5463 on 297 x 420 mm gives 99.
        const short expected = static_cast<short>(static_cast<int>(percent * 10.0));
        if (adjust(info)[c.along ? 1 : 0] != expected) ++wrong;
    }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(BothPapers, NominalReferenceSpans,
                         ::testing::Values(reference_span_case{0, false, 6070}, reference_span_case{0, true, 8976},
                                           reference_span_case{1, false, 5655}, reference_span_case{1, true, 9255}));

// Tenth-millimetre conversion, single precision, of a pixel value p placed in
// margin[0] (Rear - 236 with a centred chart) and in timing (mean - 472).
struct tenth_case {
    int pixels;
    short tenths;
};

_utl_lib_adjust_edge_info with_margin0_pixels(int p) {
    _utl_lib_adjust_edge_info info = nominal_a3();
    // Masking to 16 bits lets a negative p wrap into the unsigned field. margin[0] is then rear -
    // 236, which equals p with the centred nominal chart.
    const unsigned short rear = static_cast<unsigned short>((p + 236) & 0xFFFF);
    info.h_rear[2] = info.h_rear[3] = info.h_rear[4] = rear;
    return info;
}

_utl_lib_adjust_edge_info with_timing_pixels(int p) {
    _utl_lib_adjust_edge_info info = nominal_a3();
    // The first three v_top values make the mean p + 472, so the timing in pixels is p.
    const unsigned short top = static_cast<unsigned short>((p + 472) & 0xFFFF);
    info.v_top[0] = info.v_top[1] = info.v_top[2] = top;
    return info;
}

class TenthMillimetre : public ::testing::TestWithParam<tenth_case> {};

void PrintTo(const tenth_case& c, std::ostream* os) { *os << c.pixels << " px"; }

TEST_P(TenthMillimetre, MarginAndNegatedTiming) {
    const tenth_case c = GetParam();
    EXPECT_EQ(adjust(with_margin0_pixels(c.pixels))[8], c.tenths) << c.pixels << " px as margin";
    // The same conversion goes into both fields, but timing is stored negated: 47 px gives margin
    // 19 and timing -19.
    EXPECT_EQ(adjust(with_timing_pixels(c.pixels))[2], static_cast<short>(-c.tenths)) << c.pixels << " px as timing";
}

INSTANTIATE_TEST_SUITE_P(Table, TenthMillimetre,
                         ::testing::Values(tenth_case{0, 0}, tenth_case{2, 0}, tenth_case{3, 1}, tenth_case{-1, 0},
                                           tenth_case{-5, -2}, tenth_case{47, 19}, tenth_case{236, 99},
                                           tenth_case{237, 100},
                                           // multiples of 300 px: exact in single precision only
                                           tenth_case{300, 127}, tenth_case{-300, -127}, tenth_case{600, 254},
                                           tenth_case{3000, 1270}, tenth_case{32767, 13871},
                                           tenth_case{-32768, -13871}));

TEST(TenthMillimetre, CenterIsNegatedAfterConversion) {
    _utl_lib_adjust_edge_info info = nominal_a3();
    info.h_front[0] = 6518;  // midpoint 3495: center -12 px
    EXPECT_EQ(adjust(info)[3], 5);
}

// An independent single-precision evaluation: each step done in double and
// rounded to float, which equals the single-precision operation for a
// quotient or product of two floats, then truncated with std::trunc.
short independent_tenths(int p) {
    // The float divisor is widened to double exactly, so the quotient below rounds once, as the
    // float division would.
    const double divisor = static_cast<double>(23.622047f);
    const float quotient = static_cast<float>(static_cast<double>(p) / divisor);
    const float product = static_cast<float>(static_cast<double>(quotient) * 10.0);
    return static_cast<short>(std::trunc(static_cast<double>(product)));
}

TEST(TenthMillimetre, AllSixteenBitValuesAgreeWithAnIndependentEvaluation) {
    utl_lib_adjust_engine_timing engine;
    _utl_lib_adjust_engine_result r;
    int mismatches = 0;
    // Every 16-bit pixel value is fed through the timing path, since with_timing_pixels wraps p +
    // 472 into the unsigned v_top.
    for (int p = -32768; p <= 32767; ++p) {
        engine.calc_engine_adjust(with_timing_pixels(p), &r);
        if (r.timing != static_cast<short>(-independent_tenths(p))) {
            // Only the first four mismatches are reported, to keep a systematic error from
            // flooding the output. The total is still checked below.
            if (++mismatches < 5) ADD_FAILURE() << p << " px gives " << r.timing;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
}  // namespace tovelandrix
