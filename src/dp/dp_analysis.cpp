// Reading one DP chart: set direction, then the probe groups in their order.
// Unlike the engine chart, the caller's record is not cleared (the caller
// sets destination), a failing probe's position is still stored, and the
// top and bottom groups must each agree within a spread.
#include <cstring>

#include "probe/trace_line.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

// Largest spread of the three positions of a checked group that still passes.
constexpr int max_group_spread = 35;
constexpr unsigned char set_direction_entry = 0;

struct dp_probe_group {
    unsigned char first_entry;
    unsigned char count;
    unsigned int error;
    // Arrays, not pointers: the table stays in read-only data.
    char failure_trace[64];
    char spread_trace[112];  // empty: the group's spread is not checked
};

// In probing order. Entry e of a group goes to field e - first_entry of it.
constexpr dp_probe_group dp_groups[] = {
    {3, 3, UTL_LIB_ADJUST_ERR_V_TOP, "utl_lib_adjust_dp_timing::analyze_edge_info V_TOP -ERR-\n",
     "utl_lib_adjust_dp_timing::analyze_edge_info differ error edge_posi_max = %d, edge_posi_min = %d\n"},
    {6, 3, UTL_LIB_ADJUST_ERR_V_BOTTOM, "utl_lib_adjust_dp_timing::analyze_edge_info V_BOTTOM -ERR-\n",
     "utl_lib_adjust_dp_timing::analyze_edge_info differ error2 edge_posi_max = %d, edge_posi_min = %d\n"},
    {1, 1, UTL_LIB_ADJUST_ERR_H_REAR, "utl_lib_adjust_dp_timing::analyze_edge_info H_REAR -ERR-\n", ""},
    {2, 1, UTL_LIB_ADJUST_ERR_H_FRONT, "utl_lib_adjust_dp_timing::analyze_edge_info H_FRONT -ERR-\n", ""},
};

unsigned short* group_fields(_utl_lib_adjust_edge_info* info, unsigned char first_entry) {
    switch (first_entry) {
        case 3: return info->v_top;
        case 6: return info->v_bottom;
        case 1: return info->h_rear;
        default: return info->h_front;
    }
}

// Returns true when the three positions spread by more than allowed, after
// writing the spread line with the largest and the smallest.
bool spread_too_wide(const unsigned short* pos, const char* line) {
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

    edge_param_convert(&attr, row(), set_direction_entry);
    const unsigned int code = probe.check_original_set_dir(attr);
    if (code != UTL_LIB_ADJUST_OK) {
        detail::trace_failure("utl_lib_adjust_dp_timing::analyze_edge_info check_original_set_dir -ERR-\n");
        return code;
    }

    for (const dp_probe_group& group : dp_groups) {
        unsigned short* fields = group_fields(info, group.first_entry);
        for (unsigned char i = 0; i < group.count; ++i) {
            edge_param_convert(&attr, row(), static_cast<unsigned char>(group.first_entry + i));
            const unsigned int probe_code = probe.get_calib_posi_data(attr, &pos);
            fields[i] = static_cast<unsigned short>(pos);  // stored even when the probe failed
            if (probe_code != 0) {
                detail::trace_failure(group.failure_trace);
                return group.error;
            }
        }
        if (group.spread_trace[0] != '\0' && spread_too_wide(fields, group.spread_trace)) {
            return UTL_LIB_ADJUST_ERR_DIFFER;
        }
    }
    return UTL_LIB_ADJUST_OK;
}

}  // namespace tovelandrix
