// Results the library is defined to give for particular inputs, worked out
// by hand from the adjustment definitions rather than taken from any build.
// They make a run on one target meaningful on its own: an x87 build, for
// instance, gets 126 tenths of a millimetre for 300 pixels instead of 127.
#include <array>
#include <cstring>

#include "scripted_scanner.h"
#include "sections.h"

namespace tovelandrix::differential {
namespace {

using engine_fields = std::array<short, 12>;

// Fixes the order in which expectations are written: main scale, sub scale, timing, center, the
// four angles, then the four margins.
engine_fields fields_of(const _utl_lib_adjust_engine_result& r) {
    return {r.main_scale, r.sub_scale, r.timing,    r.center,    r.angle[0],  r.angle[1],
            r.angle[2],   r.angle[3],  r.margin[0], r.margin[1], r.margin[2], r.margin[3]};
}

// Joins the values with commas and no spaces, so got and want compare as plain strings.
std::string format_fields(const engine_fields& f) {
    std::string s;
    for (std::size_t i = 0; i < f.size(); ++i) s += (i ? "," : "") + std::to_string(f[i]);
    return s;
}

// Prints ok or FAILED for each check and counts the failures. It holds out by reference, so the
// output must outlive it.
struct checker {
    output& out;
    int failures = 0;

    void expect(const char* name, const std::string& got, const std::string& want) {
        if (got == want) {
            out.line("check %s ok", name);
        } else {
            ++failures;
            out.line("check %s FAILED got %s want %s", name, got.c_str(), want.c_str());
        }
    }
};

// Zeroes the whole record, destination included, then sets all three top and bottom values but
// only index 0 of front and rear.
_utl_lib_adjust_edge_info equal_groups(unsigned short top, unsigned short bottom, unsigned short front,
                                       unsigned short rear) {
    _utl_lib_adjust_edge_info info;
    std::memset(&info, 0, sizeof info);
    for (int i = 0; i < 3; ++i) {
        info.v_top[i] = top;
        info.v_bottom[i] = bottom;
    }
    info.h_front[0] = front;
    info.h_rear[0] = rear;
    return info;
}

void check_engine_adjust(checker& c) {
    struct engine_case {
        const char* name;
        _utl_lib_adjust_edge_info info;
        engine_fields want;
    };
    _utl_lib_adjust_edge_info late_top = nominal_engine_chart(1);
    // The three top values are set to 519 = 472 + 47.
    late_top.v_top[0] = late_top.v_top[1] = late_top.v_top[2] = 519;  // timing 47 px
    _utl_lib_adjust_edge_info zeros_a3;
    std::memset(&zeros_a3, 0, sizeof zeros_a3);
    // This record differs from zeros_a3 only in destination 1, so the differing center and margins
    // of the two cases come from destination alone.
    _utl_lib_adjust_edge_info zeros_11x17 = zeros_a3;
    zeros_11x17.destination = 1;
    // Rear margin of 300, 600 and 3000 pixels: 127, 254 and 1270 tenths of a
    // millimetre in single precision (double precision gives 126, 253, 1269).
    _utl_lib_adjust_edge_info rear_300 = nominal_engine_chart(0);
    _utl_lib_adjust_edge_info rear_600 = nominal_engine_chart(0);
    _utl_lib_adjust_edge_info rear_3000 = nominal_engine_chart(0);
    // Only h_rear slots 2 to 4 move, each by the same offset from 236.
    for (int i = 2; i < 5; ++i) {
        rear_300.h_rear[i] = 236 + 300;
        rear_600.h_rear[i] = 236 + 600;
        rear_3000.h_rear[i] = 236 + 3000;
    }
    // Timing of 300 pixels: converted to 127 and negated; the margins see the
    // unconverted 300; the sub-scan scale is 300 / 8976 = 3.34 %.
    _utl_lib_adjust_edge_info top_300 = nominal_engine_chart(0);
    top_300.v_top[0] = top_300.v_top[1] = top_300.v_top[2] = 472 + 300;
    // A main-scan span of 5463 pixels, 90 % of 6070: 9.999999999999998 %,
    // stored as 99; the mid-point moves by -304 pixels (128 tenths).
    _utl_lib_adjust_edge_info span_5463 = nominal_engine_chart(0);
    span_5463.h_front[0] = span_5463.h_front[1] = 472 + 5463;

    // The two nominal cases use an empty initializer, which value-initializes the twelve expected
    // fields to zero.
    const engine_case cases[] = {
        {"engine_nominal_11x17", nominal_engine_chart(1), {}},
        {"engine_nominal_a3", nominal_engine_chart(0), {}},
        {"engine_late_top", late_top, {0, 5, -19, 0, 0, 0, 0, 0, 0, -19, 0, -19}},
        {"engine_zeros_a3", zeros_a3, {1000, 1000, 199, 1484, 0, 0, 0, 0, 1384, 99, -4155, -7900}},
        {"engine_zeros_11x17", zeros_11x17, {1000, 1000, 199, 1397, 0, 0, 0, 0, 1297, 99, -3891, -8136}},
        {"engine_rear_margin_300px", rear_300, {0, 0, 0, 0, 0, 0, 0, 0, 127, 0, -127, 0}},
        {"engine_rear_margin_600px", rear_600, {0, 0, 0, 0, 0, 0, 0, 0, 254, 0, -254, 0}},
        {"engine_rear_margin_3000px", rear_3000, {0, 0, 0, 0, 0, 0, 0, 0, 1270, 0, -1270, 0}},
        {"engine_timing_300px", top_300, {0, 33, -127, 0, 0, 0, 0, 0, 0, -127, 0, -127}},
        {"engine_main_span_5463", span_5463, {99, 0, 0, 128, 0, 0, 0, 0, 128, 0, 128, 0}},
    };
    for (const engine_case& e : cases) {
        _utl_lib_adjust_engine_result result;
        // The 0x6B fill leaves any field the call does not write at a nonzero pattern, which fails
        // the comparison.
        std::memset(&result, 0x6B, sizeof result);
        utl_lib_adjust_engine_timing().calc_engine_adjust(e.info, &result);
        c.expect(e.name, format_fields(fields_of(result)), format_fields(e.want));
    }
}

void check_dp_adjust(checker& c) {
    struct dp_example {
        const char* name;
        _utl_lib_adjust_edge_info reference;
        _utl_lib_adjust_edge_info target;
        unsigned short steps[3];
        short want[3];
    };
    const _utl_lib_adjust_edge_info reference = equal_groups(200, 4700, 6500, 500);
    // The first target is off by 10 in top, 1 in bottom, and 20 in front and rear. The longer
    // target mirrors those offsets and signs. With steps of 10000 instead of 4233, 10 × 4233 /
    // 10000 ≈ 4.2 and 20 × 4233 / 10000 ≈ 8.5 fit the expected 4 and 8.
    const dp_example examples[] = {
        {"dp_shorter_target", reference, equal_groups(210, 4701, 6520, 520), {1000, 4233, 4233}, {20, 10, 20}},
        {"dp_coarse_steps", reference, equal_groups(210, 4701, 6520, 520), {1000, 10000, 10000}, {20, 4, 8}},
        // 0.2 % over a single-precision step of 0.025 % is 7.99999988 steps: 7.
        {"dp_step_2500", equal_groups(207, 4707, 6460, 540), equal_groups(173, 4664, 6491, 472), {2500, 5000, 5000},
         {7, -27, -16}},
        {"dp_longer_target", reference, equal_groups(190, 4699, 6480, 480), {1000, 4233, 4233}, {-20, -10, -20}},
    };
    // Each example gets its own scanner, so step sizes set for one cannot carry into the next.
    for (const dp_example& e : examples) {
        host::scripted_scanner scanner;
        host::scoped_scanner_backend installed(scanner);
        scanner.set_onestep(e.steps[0], e.steps[1], e.steps[2]);
        _utl_lib_adjust_dp_result result;
        std::memset(&result, 0x5A, sizeof result);
        // The calc_enable argument is 1, and only the three steps are compared; the return code is
        // not checked.
        utl_lib_adjust_dp_timing().calc_dp_adjust(e.reference, e.target, &result, 1);
        c.expect(e.name,
                 std::to_string(result.sub_scale) + "," + std::to_string(result.timing) + "," +
                     std::to_string(result.center),
                 std::to_string(e.want[0]) + "," + std::to_string(e.want[1]) + "," + std::to_string(e.want[2]));
    }
}

// These are the same formula cases as the unit tests, compared as strings, so every target build
// checks them within its own run.
void check_formulas(checker& c) {
    utl_lib_adjust_calc_impl calc;
    const unsigned short tops[][3] = {{480, 470, 477}, {475, 470, 474}, {470, 471, 470}, {470, 470, 471}};
    const short timings[] = {2, 0, -1, -2};
    for (int i = 0; i < 4; ++i) {
        _utl_lib_adjust_edge_info info = equal_groups(0, 0, 0, 0);
        std::memcpy(info.v_top, tops[i], sizeof tops[i]);
        short timing = 0;
        calc.calc_timing(info, &timing, 472);
        c.expect("calc_timing", std::to_string(timing), std::to_string(timings[i]));
    }

    struct scale_case {
        unsigned short front, rear;
        double want;
    };
    const scale_case spans[] = {
        {6551, 470, -0.18121911037891625},
        {5463 + 472, 472, 9.999999999999998},
        {6677 + 472, 472, -10.000000000000009},
        {0, 472, 107.77594728171334},
    };
    for (const scale_case& s : spans) {
        double scale = 0.0;
        calc.calc_main_scale(equal_groups(0, 0, s.front, s.rear), &scale, 6070);
        c.expect("calc_main_scale", format_double(scale), format_double(s.want));
    }

    _utl_lib_adjust_edge_info sub = equal_groups(0, 0, 0, 0);
    const unsigned short top[3] = {480, 470, 477};
    const unsigned short bottom[3] = {9452, 9449, 9455};
    std::memcpy(sub.v_top, top, sizeof top);
    std::memcpy(sub.v_bottom, bottom, sizeof bottom);
    double scale = 0.0;
    calc.calc_sub_scale(sub, &scale, 8976);
    c.expect("calc_sub_scale", format_double(scale), format_double(-0.011140819964339244));
    // Zeroing the bottom group gives the reduced set, whose span is 0 - 475 = -475.
    std::memset(sub.v_bottom, 0, sizeof sub.v_bottom);
    calc.calc_sub_scale(sub, &scale, 8976);
    c.expect("calc_sub_scale_reduced", format_double(scale), format_double(105.2807486631016));

    _utl_lib_adjust_edge_info skew = equal_groups(0, 0, 0, 0);
    skew.h_rear[0] = 472;
    skew.h_rear[1] = 468;
    skew.h_front[0] = 6545;
    skew.h_front[1] = 6540;
    skew.v_top[0] = 474;
    skew.v_top[1] = 471;
    skew.v_bottom[0] = 9447;
    skew.v_bottom[1] = 9452;
    short angle[4] = {};
    calc.calc_angle(skew, angle, 590);
    c.expect("calc_angle", format_fields({angle[0], angle[1], angle[2], angle[3]}),
             format_fields({8, -9, -3, -8}));
}

}  // namespace

// Returns the failure count, which the driver turns into exit status 1 when it is nonzero.
int check_documented_values(output& out) {
    checker c{out};
    check_engine_adjust(c);
    check_dp_adjust(c);
    check_formulas(c);
    out.line("checks failed=%d", c.failures);
    return c.failures;
}

}  // namespace tovelandrix::differential
