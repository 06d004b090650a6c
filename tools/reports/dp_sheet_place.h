// Where a DP scan shows its sheet against the place the DP table's windows
// expect it, from the positions the analysis measured: a sheet further off
// than the DP can correct is said to be so, and nothing is corrected.
#ifndef TIMING_ADJUST_DP_SHEET_PLACE_H
#define TIMING_ADJUST_DP_SHEET_PLACE_H

#include <optional>
#include <string>
#include <vector>

#include "chart_analysis.h"
#include "onestep_sizes.h"

namespace timing_adjust {

// The sheet's offset from its place in 600-dpi pixels: along the feed (the
// mean of the three top positions against the frame's top edge; positive:
// later) and across it (the middle of the rear and front positions against
// the sheet's middle; positive: towards the front). Each only when the
// probes it needs found their edges.
struct dp_sheet_offset {
    std::optional<double> along_px;
    std::optional<double> across_px;
};
dp_sheet_offset dp_sheet_offset_of(const chart_analysis& analysis);

// The largest offset the DP corrects, in millimetres, along the feed (with
// the timing item's step) and across it (with the centering item's step).
double dp_correctable_mm(unsigned short step);

// One sentence for each direction in which the sheet lies further off than
// the DP corrects; none for a sheet within reach.
std::vector<std::string> dp_place_warnings(const chart_analysis& analysis,
                                           const tovelandrix::host::onestep_sizes& steps);

}  // namespace timing_adjust

#endif
