/*
 * Builds DP probe windows from the DP table, with one row per paper and nine entries each; an
 * out-of-range row or entry gives an all-zero window.
 */
#include "dp_probe_table.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {

utl_lib_adjust_dp_timing::utl_lib_adjust_dp_timing() {}
utl_lib_adjust_dp_timing::~utl_lib_adjust_dp_timing() {}

void utl_lib_adjust_dp_timing::edge_param_convert(_utl_lib_calib_posi_attr* attr, unsigned char row,
                                                  unsigned char entry) {
    detail::convert_probe_entry(detail::dp_probe_table, attr, row, entry);
}

}  // namespace tovelandrix
