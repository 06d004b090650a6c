// From an analysed engine chart to the engine's adjustment values.
#include "calc/unit_conversion.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

// Nominal values of one chart paper, in 600-dpi pixels.
struct paper_layout {
    unsigned short main_ref_span;
    unsigned short paper_width;
    unsigned short sub_ref_span;
    unsigned short paper_length;
};

constexpr paper_layout layout_a3_wide = {6070, 7015, 8976, 9921};  // 297 x 420 mm
constexpr paper_layout layout_11x17 = {5655, 6600, 9255, 10200};   // 11 x 17 in
constexpr unsigned short nominal_top = 472;
constexpr unsigned short probe_origin = 590;

using detail::low16;
using detail::percent_to_tenths;
using detail::pixels_to_tenth_mm;

}  // namespace

unsigned int utl_lib_adjust_engine_timing::calc_engine_adjust(_utl_lib_adjust_edge_info edge_info,
                                                              _utl_lib_adjust_engine_result* result) {
    utl_lib_adjust_calc_impl calc;
    short pixels = 0;
    double percent = 0.0;
    // Any non-zero destination is the 11 x 17 in paper.
    const paper_layout& layout = edge_info.destination != 0 ? layout_11x17 : layout_a3_wide;

    // timing and center stay in pixels until calc_margin has read them.
    calc.calc_timing(edge_info, &pixels, nominal_top);
    result->timing = pixels;
    calc.calc_main_scale(edge_info, &percent, layout.main_ref_span);
    result->main_scale = percent_to_tenths(percent);
    calc.calc_center(edge_info, &pixels, layout.paper_width);
    result->center = pixels;
    calc.calc_sub_scale(edge_info, &percent, layout.sub_ref_span);
    result->sub_scale = percent_to_tenths(percent);

    calc.calc_angle(edge_info, result->angle, probe_origin);
    for (short& angle : result->angle) angle = low16(pixels_to_tenth_mm(angle));

    calc.calc_margin(edge_info, result, layout.paper_width, layout.paper_length);
    for (short& margin : result->margin) margin = low16(pixels_to_tenth_mm(margin));

    // The corrections are the negated deviations.
    result->center = low16(-static_cast<std::int64_t>(pixels_to_tenth_mm(result->center)));
    result->timing = low16(-static_cast<std::int64_t>(pixels_to_tenth_mm(result->timing)));
    return UTL_LIB_ADJUST_OK;
}

}  // namespace tovelandrix
