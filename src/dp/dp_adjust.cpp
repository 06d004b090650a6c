// From a reference and a target DP chart to the DP's adjustment values, in
// steps of the DP's own adjustments.
#include <cstring>

#include "calc/integer_conversion.h"
#include "dvc_scn_facade.h"
#include "calc/unit_conversion.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

using detail::low16;
using detail::to_int32_toward_zero;

// Mean of three positions, the outer pair first; both halvings round down.
std::int32_t mean3(const unsigned short (&pos)[6]) {
    return ((static_cast<std::int32_t>(pos[0]) + pos[2]) / 2 + pos[1]) / 2;
}

std::int32_t top_of(const _utl_lib_adjust_edge_info& r) { return mean3(r.v_top); }
std::int32_t bottom_of(const _utl_lib_adjust_edge_info& r) { return mean3(r.v_bottom); }
std::int32_t mid_of(const _utl_lib_adjust_edge_info& r) {
    return (static_cast<std::int32_t>(r.h_front[0]) + r.h_rear[0]) / 2;
}

// Pixels per step of a length adjustment, in single precision:
// step (0.00001 mm) x pixels per mm, then / 100000.
float pixels_per_step(unsigned short step) {
    const float scaled = static_cast<float>(step) * detail::pixels_per_mm;
    return scaled / 100000.0f;
}

// The negated number of whole steps in a pixel distance, in single precision.
short negated_steps(short pixels, float per_step) {
    const float steps = static_cast<float>(pixels) / per_step;
    return low16(-static_cast<std::int64_t>(to_int32_toward_zero(steps)));
}

}  // namespace

unsigned int utl_lib_adjust_dp_timing::calc_dp_adjust(_utl_lib_adjust_edge_info ref_info,
                                                      _utl_lib_adjust_edge_info target_info,
                                                      _utl_lib_adjust_dp_result* result, unsigned char calc_enable) {
    utl_lib_adjust_calc_impl calc;
    (void)calc;  // held for the duration of the call; none of its formulas apply here
    DVC_SCN_CALIB_ADJUST_ONESTEPDATA_ step;
    std::memset(&step, 0, sizeof step);
    dvc_scn_facade::instance()->dvc_scn_get_onestep_data(&step, 0);
    if (calc_enable == 0) return UTL_LIB_ADJUST_OK;

    const short top_ref = low16(top_of(ref_info));
    const short top_target = low16(top_of(target_info));
    const short len_ref = low16(bottom_of(ref_info) - top_of(ref_info));
    const short len_target = low16(bottom_of(target_info) - top_of(target_info));

    // Scale: the target's distance short of the reference's, in percent.
    const std::int32_t shortfall = (static_cast<std::int32_t>(len_ref) - len_target) * 100;
    const double ratio = static_cast<double>(shortfall) / static_cast<double>(len_ref);
    const float percent_per_step = static_cast<float>(step.sub_scale_step) / 100000.0f;
    const short sub_scale = low16(to_int32_toward_zero(ratio / static_cast<double>(percent_per_step)));

    // Timing: the reference's top less the target's top at the reference's scale.
    const double scale = ratio + 100.0;
    const double target_scaled = static_cast<double>(top_target) * scale;
    const double x = static_cast<double>(top_ref) - target_scaled / 100.0;
    const short t = low16(to_int32_toward_zero(x));
    const short timing = negated_steps(t, pixels_per_step(step.timing_step));

    // Centering: the reference's mid-point less the target's.
    const short c = low16(mid_of(ref_info) - mid_of(target_info));
    const short center = negated_steps(c, pixels_per_step(step.center_step));

    result->sub_scale = sub_scale;
    result->timing = timing;
    result->center = center;
    return UTL_LIB_ADJUST_OK;
}

}  // namespace tovelandrix
