// The chart every host benchmark measures: an A3 engine chart scanned with
// blur and noise as a real scanner would, slightly misplaced.
#ifndef TOVELANDRIX_BENCH_BENCH_CHART_H
#define TOVELANDRIX_BENCH_BENCH_CHART_H

#include "chart_params.h"

namespace tovelandrix::bench {

inline host::chart_params bench_chart() {
    host::chart_params p;
    p.kind = host::chart_kind::engine;
    p.paper = host::paper::a3;
    p.mis.du_mm = 0.4;
    p.mis.dv_mm = -0.6;
    p.mis.main_scale_pct = 0.1;
    p.mis.sub_scale_pct = -0.15;
    p.mis.skew_mrad = 0.5;
    p.scan.blur_sigma_px = 1.2;
    p.scan.noise_sigma = 3.0;
    p.scan.toner = 25;
    p.scan.paper_level = 235;
    p.scan.background = 250;
    p.scan.seed = 9;
    return p;
}

}  // namespace tovelandrix::bench

#endif
