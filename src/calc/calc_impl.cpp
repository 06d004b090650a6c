// The six adjustment formulas. Positions are widened to signed 32-bit before
// any arithmetic; the order and precision of every floating step is fixed,
// because truncation exposes the last bits.
#include "integer_conversion.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

using detail::low16;
using detail::to_int32_toward_zero;

// (((a + c) >> 1) + b) >> 1: both halvings drop the remainder.
std::int32_t truncated_mean3(unsigned short a, unsigned short b, unsigned short c) {
    const std::int32_t outer = (static_cast<std::int32_t>(a) + static_cast<std::int32_t>(c)) >> 1;
    return (outer + static_cast<std::int32_t>(b)) >> 1;
}

// (((a + c) >> 1) + b) / 2: the first halving drops the remainder, the second
// keeps the half.
double half_keeping_mean3(unsigned short a, unsigned short b, unsigned short c) {
    const std::int32_t outer = (static_cast<std::int32_t>(a) + static_cast<std::int32_t>(c)) >> 1;
    return static_cast<double>(outer + static_cast<std::int32_t>(b)) / 2.0;
}

// Shortfall of span against ref_span in percent: (1 - span / ref_span) x 100,
// in exactly these three double steps.
double scale_percent(double span, unsigned short ref_span) {
    const double q = span / static_cast<double>(ref_span);
    const double d = 1.0 - q;
    return d * 100.0;
}

// A position difference scaled from a run to the 8858-pixel reference run.
// A zero run (never passed by the library) gives 0 instead of dividing by it.
std::int32_t skew_term(unsigned short first, unsigned short second, std::int32_t run) {
    constexpr std::int32_t reference_run = 8858;
    if (run == 0) return 0;
    return ((static_cast<std::int32_t>(first) - static_cast<std::int32_t>(second)) * reference_run) / run;
}

}  // namespace

utl_lib_adjust_calc_impl::utl_lib_adjust_calc_impl() {}
utl_lib_adjust_calc_impl::~utl_lib_adjust_calc_impl() {}

void utl_lib_adjust_calc_impl::calc_timing(_utl_lib_adjust_edge_info edge, short* timing, unsigned short ref_pos) {
    const std::int32_t outer =
        (static_cast<std::int32_t>(edge.v_top[0]) + static_cast<std::int32_t>(edge.v_top[2])) >> 1;
    // The mean is formed in single precision (exact for 16-bit inputs).
    const float sum = static_cast<float>(outer) + static_cast<float>(edge.v_top[1]);
    const float mean = sum * 0.5f;
    const double offset = static_cast<double>(mean) - static_cast<double>(ref_pos);
    *timing = low16(to_int32_toward_zero(offset));
}

void utl_lib_adjust_calc_impl::calc_center(_utl_lib_adjust_edge_info edge, short* center,
                                           unsigned short paper_width) {
    const std::int32_t mid =
        (static_cast<std::int32_t>(edge.h_front[0]) + static_cast<std::int32_t>(edge.h_rear[0])) >> 1;
    const std::int32_t half_width = static_cast<std::int32_t>(paper_width) >> 1;
    *center = low16(to_int32_toward_zero(static_cast<double>(mid) - static_cast<double>(half_width)));
}

void utl_lib_adjust_calc_impl::calc_main_scale(_utl_lib_adjust_edge_info edge, double* main_scale,
                                               unsigned short ref_span) {
    const std::int32_t span = static_cast<std::int32_t>(edge.h_front[0]) - static_cast<std::int32_t>(edge.h_rear[0]);
    *main_scale = scale_percent(static_cast<double>(span), ref_span);
}

void utl_lib_adjust_calc_impl::calc_sub_scale(_utl_lib_adjust_edge_info edge, double* sub_scale,
                                              unsigned short ref_span) {
    const std::int32_t top = truncated_mean3(edge.v_top[0], edge.v_top[1], edge.v_top[2]);
    const std::int32_t bottom = truncated_mean3(edge.v_bottom[0], edge.v_bottom[1], edge.v_bottom[2]);
    const double span = static_cast<double>(bottom) - static_cast<double>(top);
    *sub_scale = scale_percent(span, ref_span);
}

void utl_lib_adjust_calc_impl::calc_angle(_utl_lib_adjust_edge_info edge, short* angle,
                                          unsigned short probe_origin) {
    const std::int32_t long_run = 9094 - static_cast<std::int32_t>(probe_origin);
    const std::int32_t short_run = 5905 - static_cast<std::int32_t>(probe_origin);
    const std::int32_t rear = skew_term(edge.h_rear[0], edge.h_rear[1], long_run);
    const std::int32_t front = skew_term(edge.h_front[0], edge.h_front[1], long_run);
    const std::int32_t top = skew_term(edge.v_top[0], edge.v_top[1], short_run);
    const std::int32_t bottom = skew_term(edge.v_bottom[0], edge.v_bottom[1], short_run);
    // Sums of terms within +-2^29 are exact as integers, so no floating step is needed.
    angle[0] = low16(rear + top);
    angle[1] = low16(-front - top);
    angle[3] = low16(-rear - top);
    angle[2] = low16(front + bottom);
}

void utl_lib_adjust_calc_impl::calc_margin(_utl_lib_adjust_edge_info edge, _utl_lib_adjust_engine_result* result,
                                           unsigned short paper_width, unsigned short paper_length) {
    const double rear = half_keeping_mean3(edge.h_rear[2], edge.h_rear[3], edge.h_rear[4]);
    const double front = half_keeping_mean3(edge.h_front[2], edge.h_front[3], edge.h_front[4]);
    const double top = half_keeping_mean3(edge.v_top[3], edge.v_top[4], edge.v_top[5]);
    const double bottom = half_keeping_mean3(edge.v_bottom[3], edge.v_bottom[4], edge.v_bottom[5]);
    const double center = result->center;  // pixels, from calc_center
    const double timing = result->timing;  // pixels, from calc_timing
    constexpr float nominal_margin = 236.0f;
    const std::int32_t width_less_margin = static_cast<std::int32_t>(paper_width) - 236;
    const std::int32_t width_less_margins = static_cast<std::int32_t>(paper_width) - 472;
    const std::int32_t length_less_margin = static_cast<std::int32_t>(paper_length) - 236;
    const std::int32_t length_less_margins = static_cast<std::int32_t>(paper_length) - 472;

    const double m0 = rear - center - nominal_margin;
    const double m1 = top - timing - nominal_margin;
    const double m2 = (front - center - width_less_margin) + (front - rear - width_less_margins);
    const double m3 = (bottom - timing - length_less_margin) + (bottom - top - length_less_margins);
    result->margin[0] = low16(to_int32_toward_zero(m0));
    result->margin[1] = low16(to_int32_toward_zero(m1));
    result->margin[2] = low16(to_int32_toward_zero(m2));
    result->margin[3] = low16(to_int32_toward_zero(m3));
}

}  // namespace tovelandrix
