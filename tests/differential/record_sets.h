// The seeded record sets the differential driver runs through the library.
#ifndef TOVELANDRIX_TESTS_DIFFERENTIAL_RECORD_SETS_H
#define TOVELANDRIX_TESTS_DIFFERENTIAL_RECORD_SETS_H

#include <cstdint>
#include <vector>

#include "prng.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::differential {

// The 22 positions in record order (v_top, v_bottom, h_front, h_rear).
unsigned short& position(_utl_lib_adjust_edge_info& info, unsigned index);
constexpr unsigned position_count = 22;

// A chart that every engine formula maps to 0, for destination 0 or 1.
_utl_lib_adjust_edge_info nominal_engine_chart(unsigned int destination);

// Every 16-bit extreme in every position of both nominal charts, every
// position at one extreme at once, and random mixes of extremes.
std::vector<_utl_lib_adjust_edge_info> extreme_engine_records(prng& rng, unsigned mixes);
// Nominal charts with jitter from one pixel to a few hundred.
std::vector<_utl_lib_adjust_edge_info> near_nominal_engine_records(prng& rng, unsigned count);
// Uniform 16-bit positions and destinations of every kind.
std::vector<_utl_lib_adjust_edge_info> random_records(prng& rng, unsigned count);

// One DP comparison: reference, target, step sizes and calc_enable.
struct dp_case {
    _utl_lib_adjust_edge_info reference;
    _utl_lib_adjust_edge_info target;
    bool steps_answered;  // false: the facade leaves the one-step record cleared
    unsigned short sub_scale_step;
    unsigned short timing_step;
    unsigned short center_step;
    unsigned char calc_enable;
};

// Near-nominal DP chart pairs, extreme pairs and random pairs, with awkward
// step sizes (2500, 1, 3, 7, 65535, 0, ...).
std::vector<dp_case> dp_cases(prng& rng, unsigned count);

}  // namespace tovelandrix::differential

#endif
