// Edge-information records for the adjustment benchmarks.
#ifndef TOVELANDRIX_BENCH_LIBRARY_RECORDS_H
#define TOVELANDRIX_BENCH_LIBRARY_RECORDS_H

#include "utl_lib_adjust.h"

namespace tovelandrix::bench {

// One DP chart on A3 paper: equal top, bottom, front and rear positions.
inline _utl_lib_adjust_edge_info dp_chart(unsigned short top, unsigned short bottom, unsigned short front,
                                          unsigned short rear) {
    _utl_lib_adjust_edge_info info{};
    for (int i = 0; i < 3; ++i) {
        info.v_top[i] = top;
        info.v_bottom[i] = bottom;
    }
    info.h_front[0] = front;
    info.h_rear[0] = rear;
    return info;
}

// A reference and a slightly shorter, shifted target chart.
inline _utl_lib_adjust_edge_info dp_reference() { return dp_chart(200, 4700, 6500, 500); }
inline _utl_lib_adjust_edge_info dp_target() { return dp_chart(210, 4701, 6520, 520); }

}  // namespace tovelandrix::bench

#endif
