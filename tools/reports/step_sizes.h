// The DP's one-step sizes as given on the command line.
#ifndef TIMING_ADJUST_STEP_SIZES_H
#define TIMING_ADJUST_STEP_SIZES_H

#include <string>

#include "onestep_sizes.h"

namespace timing_adjust {

// "SUB,TIMING,CENTER": three whole numbers from 1 to 65535 (units of
// 0.00001 %, 0.00001 mm, 0.00001 mm). Throws usage_failure otherwise.
tovelandrix::host::onestep_sizes parse_step_sizes(const std::string& text);

// The one-step sizes dp and render dp take when --steps is not given.
inline constexpr char default_step_sizes[] = "1000,4233,4233";

}  // namespace timing_adjust

#endif
