// A scanner backend that answers every probe at once, without an image:
// the edge lies in the middle of the window along its search direction.
// Measuring the analyses against it leaves the library's own cost per probe.
#ifndef TOVELANDRIX_BENCH_INSTANT_SCANNER_H
#define TOVELANDRIX_BENCH_INSTANT_SCANNER_H

#include "scanner_backend.h"

namespace tovelandrix::bench {

class instant_scanner final : public host::scanner_backend {
public:
    unsigned int find_edge(const DVC_SCN_CALIB_POSI_ATTR_& window, unsigned int* pos_tenths) override {
        // ctl[1] 0 and 1 search along x, 2 and 3 along y; starts are tenths plus 1.
        const bool along_x = window.ctl[1] < 2;
        const unsigned int start = along_x ? window.start_x : window.start_y;
        const unsigned int size = along_x ? window.width : window.height;
        *pos_tenths = start - 1 + size * 5;
        return 0;
    }

    unsigned int fill_onestep_data(DVC_SCN_CALIB_ADJUST_ONESTEPDATA_* data, unsigned int) override {
        data->sub_scale_step = 1000;
        data->timing_step = 4233;
        data->center_step = 4233;
        return 0;
    }
};

}  // namespace tovelandrix::bench

#endif
