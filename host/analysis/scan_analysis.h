// Analyses of scanned chart images, each through a session of its own over
// a scanner of its own, so that any thread may run one.
#ifndef TOVELANDRIX_HOST_SCAN_ANALYSIS_H
#define TOVELANDRIX_HOST_SCAN_ANALYSIS_H

#include <functional>
#include <memory>

#include "analysis_outcome.h"
#include "gray_image.h"
#include "placement.h"
#include "scanner_backend.h"

namespace tovelandrix::host {

// The engine analysis of one scan and, when it answers 0, the adjustment.
// echo, when given, also receives the trace lines as they are written.
// placement: where the machine frame lies in the scan.
engine_outcome analyse_engine_scan(std::shared_ptr<const gray_image> scan, bool full_chart,
                                   trace_sink* echo = nullptr, const placement& where = identity_placement());

// A scan and where the machine frame lies in it. A DP scan is always the
// machine's frame itself; only its resolution may scale the windows.
struct placed_image {
    std::shared_ptr<const gray_image> image;
    placement where = identity_placement();
};

// Both DP analyses on the paper given as the destination (0 or 1) and, when
// both answer 0, the DP adjustment with the scanner answering these one-step
// sizes.
dp_pair_outcome analyse_dp_scans(placed_image reference, placed_image target, unsigned int destination,
                                 const onestep_sizes& steps, trace_sink* echo = nullptr);

// The same, loading each scan only when its analysis begins and letting it go
// when the analysis ends, so that one scan at a time is in memory.
using scan_loader = std::function<placed_image()>;
dp_pair_outcome analyse_dp_scans_in_turn(const scan_loader& load_reference, const scan_loader& load_target,
                                         unsigned int destination, const onestep_sizes& steps,
                                         trace_sink* echo = nullptr);

}  // namespace tovelandrix::host

#endif
