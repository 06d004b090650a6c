// The sizes of one step of the DP's three adjustments, as the machine's
// scanner device reports them.
#ifndef TOVELANDRIX_HOST_CHART_ONESTEP_SIZES_H
#define TOVELANDRIX_HOST_CHART_ONESTEP_SIZES_H

namespace tovelandrix::host {

struct onestep_sizes {
    unsigned short sub_scale_step = 0;  // 0.00001 %
    unsigned short timing_step = 0;     // 0.00001 mm
    unsigned short center_step = 0;     // 0.00001 mm
};

}  // namespace tovelandrix::host

#endif
