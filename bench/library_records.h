// Edge-information records for the adjustment benchmarks.
#ifndef TOVELANDRIX_BENCH_LIBRARY_RECORDS_H
#define TOVELANDRIX_BENCH_LIBRARY_RECORDS_H

#include "utl_lib_adjust.h"

namespace tovelandrix::bench {

// The engine record of an A3 chart whose every edge lies in the middle of
// its probe window, as the instant scanner answers; built without the facade
// so that no probe runs outside the operation being measured.
inline _utl_lib_adjust_edge_info engine_chart() {
    utl_lib_adjust_engine_timing engine;
    _utl_lib_adjust_edge_info info{};
    for (unsigned char entry = 1; entry <= 22; ++entry) {
        _utl_lib_calib_posi_attr attr{};
        engine.edge_param_convert(&attr, 0, entry);
        const bool along_x = attr.ctl[1] < 2;
        const unsigned int start = along_x ? attr.start_x : attr.start_y;
        const unsigned int size = along_x ? attr.width : attr.height;
        const auto position = static_cast<unsigned short>((start - 1 + size * 5) / 10);
        if (entry <= 5) {
            info.h_rear[entry - 1] = position;
        } else if (entry <= 11) {
            info.v_top[entry - 6] = position;
        } else if (entry <= 16) {
            info.h_front[entry - 12] = position;
        } else {
            info.v_bottom[entry - 17] = position;
        }
    }
    info.destination = 0;
    return info;
}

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
