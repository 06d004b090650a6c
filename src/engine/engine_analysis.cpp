// Reading the engine chart: paper, set direction, then the four probe groups.
#include <cstring>

#include "engine_probe_table.h"
#include "probe/trace_line.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

// Centres of entry 13's window in row 0 (297 x 420 mm, the adjustment's A3
// layout) and in row 1 (11 x 17 in): the destination probe chooses the paper
// whose window centre lies nearer.
constexpr unsigned short a3_window_centre = 6543;
constexpr unsigned short ledger_window_centre = 6127;
constexpr unsigned char destination_entry = 12;
constexpr unsigned char set_direction_entry = 0;

struct probe_group {
    unsigned char first_entry;
    unsigned char full_count;     // entries probed with full_chart == 1
    unsigned char reduced_count;  // entries probed otherwise
    unsigned int error;
    char trace[72];  // an array, not a pointer: the table stays in read-only data
};

// In probing order. Entry e of a group goes to field e - first_entry of it.
constexpr probe_group engine_groups[] = {
    {1, 5, 1, UTL_LIB_ADJUST_ERR_H_REAR, "utl_lib_adjust_engine_timing::analyze_edge_info H_REAR -ERR-\n"},
    {6, 6, 3, UTL_LIB_ADJUST_ERR_V_TOP, "utl_lib_adjust_engine_timing::analyze_edge_info V_TOP -ERR-\n"},
    {12, 5, 1, UTL_LIB_ADJUST_ERR_H_FRONT, "utl_lib_adjust_engine_timing::analyze_edge_info H_FRONT -ERR-\n"},
    {17, 6, 0, UTL_LIB_ADJUST_ERR_V_BOTTOM, "utl_lib_adjust_engine_timing::analyze_edge_info V_BOTTOM -ERR-\n"},
};

unsigned short* group_field(_utl_lib_adjust_edge_info* info, unsigned char first_entry, unsigned char index) {
    switch (first_entry) {
        case 1: return &info->h_rear[index];
        case 6: return &info->v_top[index];
        case 12: return &info->h_front[index];
        default: return &info->v_bottom[index];
    }
}

}  // namespace

unsigned int utl_lib_adjust_engine_timing::analyze_edge_info(_utl_lib_adjust_edge_info* edge_info,
                                                             unsigned char full_chart) {
    utl_lib_adjust_image_data probe;
    unsigned int pos = 0;
    _utl_lib_calib_posi_attr attr;
    std::memset(edge_info, 0, sizeof *edge_info);
    std::memset(&attr, 0, sizeof attr);

    edge_param_convert(&attr, static_cast<unsigned char>(edge_info->destination), destination_entry);
    unsigned int code =
        probe.check_destination(attr, &pos, &edge_info->destination, a3_window_centre, ledger_window_centre);
    if (code != UTL_LIB_ADJUST_OK) {
        detail::trace_failure("utl_lib_adjust_engine_timing::analyze_edge_info check_destination -ERR-\n");
        return code;
    }
    edge_info->h_front[0] = static_cast<unsigned short>(pos);

    edge_param_convert(&attr, static_cast<unsigned char>(edge_info->destination), set_direction_entry);
    code = probe.check_original_set_dir(attr);
    if (code != UTL_LIB_ADJUST_OK) {
        detail::trace_failure("utl_lib_adjust_engine_timing::analyze_edge_info check_original_set_dir -ERR-\n");
        return code;
    }

    for (const probe_group& group : engine_groups) {
        const unsigned char count = full_chart == 1 ? group.full_count : group.reduced_count;
        for (unsigned char i = 0; i < count; ++i) {
            edge_param_convert(&attr, static_cast<unsigned char>(edge_info->destination),
                               static_cast<unsigned char>(group.first_entry + i));
            if (probe.get_calib_posi_data(attr, &pos) != 0) {
                detail::trace_failure(group.trace);
                return group.error;
            }
            *group_field(edge_info, group.first_entry, i) = static_cast<unsigned short>(pos);
        }
    }
    return UTL_LIB_ADJUST_OK;
}

}  // namespace tovelandrix
