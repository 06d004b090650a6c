// Reading one DP chart: set direction, three top and three bottom positions
// with their spread checks, then rear and front. The caller sets destination.
#include <cstring>

#include "probe/trace_line.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

// Largest spread of three positions of one group that still passes.
constexpr int max_group_spread = 35;

// Returns true when the three stored positions spread by more than allowed,
// after writing the spread line with the largest and the smallest.
bool spread_too_wide(const unsigned short (&pos)[6], const char* line) {
    int largest = pos[0];
    int smallest = pos[0];
    for (int i = 1; i < 3; ++i) {
        if (pos[i] > largest) largest = pos[i];
        if (pos[i] < smallest) smallest = pos[i];
    }
    if (largest - smallest <= max_group_spread) return false;
    detail::trace_spread(line, largest, smallest);
    return true;
}

}  // namespace

unsigned int utl_lib_adjust_dp_timing::analyze_edge_info(_utl_lib_adjust_edge_info* info) {
    utl_lib_adjust_image_data probe;
    unsigned int pos = 0;
    _utl_lib_calib_posi_attr attr;
    std::memset(&attr, 0, sizeof attr);
    const auto row = [info] { return static_cast<unsigned char>(info->destination); };

    edge_param_convert(&attr, row(), 0);
    const unsigned int code = probe.check_original_set_dir(attr);
    if (code != UTL_LIB_ADJUST_OK) {
        detail::trace_failure("utl_lib_adjust_dp_timing::analyze_edge_info check_original_set_dir -ERR-\n");
        return code;
    }

    // The failing probe's field still receives the position variable.
    for (unsigned char i = 0; i < 3; ++i) {
        edge_param_convert(&attr, row(), static_cast<unsigned char>(3 + i));
        const unsigned int probe_code = probe.get_calib_posi_data(attr, &pos);
        info->v_top[i] = static_cast<unsigned short>(pos);
        if (probe_code != 0) {
            detail::trace_failure("utl_lib_adjust_dp_timing::analyze_edge_info V_TOP -ERR-\n");
            return UTL_LIB_ADJUST_ERR_V_TOP;
        }
    }
    if (spread_too_wide(info->v_top,
                        "utl_lib_adjust_dp_timing::analyze_edge_info differ error edge_posi_max = %d, "
                        "edge_posi_min = %d\n")) {
        return UTL_LIB_ADJUST_ERR_DIFFER;
    }

    for (unsigned char i = 0; i < 3; ++i) {
        edge_param_convert(&attr, row(), static_cast<unsigned char>(6 + i));
        const unsigned int probe_code = probe.get_calib_posi_data(attr, &pos);
        info->v_bottom[i] = static_cast<unsigned short>(pos);
        if (probe_code != 0) {
            detail::trace_failure("utl_lib_adjust_dp_timing::analyze_edge_info V_BOTTOM -ERR-\n");
            return UTL_LIB_ADJUST_ERR_V_BOTTOM;
        }
    }
    if (spread_too_wide(info->v_bottom,
                        "utl_lib_adjust_dp_timing::analyze_edge_info differ error2 edge_posi_max = %d, "
                        "edge_posi_min = %d\n")) {
        return UTL_LIB_ADJUST_ERR_DIFFER;
    }

    edge_param_convert(&attr, row(), 1);
    unsigned int probe_code = probe.get_calib_posi_data(attr, &pos);
    info->h_rear[0] = static_cast<unsigned short>(pos);
    if (probe_code != 0) {
        detail::trace_failure("utl_lib_adjust_dp_timing::analyze_edge_info H_REAR -ERR-\n");
        return UTL_LIB_ADJUST_ERR_H_REAR;
    }

    edge_param_convert(&attr, row(), 2);
    probe_code = probe.get_calib_posi_data(attr, &pos);
    info->h_front[0] = static_cast<unsigned short>(pos);
    if (probe_code != 0) {
        detail::trace_failure("utl_lib_adjust_dp_timing::analyze_edge_info H_FRONT -ERR-\n");
        return UTL_LIB_ADJUST_ERR_H_FRONT;
    }
    return UTL_LIB_ADJUST_OK;
}

}  // namespace tovelandrix
