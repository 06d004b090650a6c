// The command's analyses: a session's outcome together with the scan it
// came from.
#ifndef TIMING_ADJUST_CHART_ANALYSIS_H
#define TIMING_ADJUST_CHART_ANALYSIS_H

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "analysis_outcome.h"
#include "gray_image.h"
#include "image_scanner.h"
#include "scan_input.h"
#include "scanner_backend.h"
#include "utl_lib_adjust.h"

namespace timing_adjust {

using tovelandrix::host::probe_record;

// The scan an analysis read.
struct analysed_scan {
    analysed_scan() = default;
    analysed_scan(std::string path, int page_number, std::shared_ptr<const tovelandrix::host::gray_image> pixels,
                  scan_placement placed = {})
        : scan_path(std::move(path)), page(page_number), image(std::move(pixels)), placement(placed) {}
    std::string scan_path;
    int page = 1;  // the page of the scan file, from 1
    std::shared_ptr<const tovelandrix::host::gray_image> image;
    scan_placement placement;  // where the machine frame lay in it
};

struct chart_analysis : tovelandrix::host::chart_outcome, analysed_scan {
    chart_analysis() = default;
    chart_analysis(tovelandrix::host::chart_outcome outcome, analysed_scan scan);
};

// What an analysis's numbers are worth.
enum class numbers_verdict {
    enter,     // computed, and the positions fit one rigid print: to be entered
    failed,    // the library answered a code: none computed
    refused,   // computed, but a position does not fit the others: none shown
    withheld,  // computed, but a warning makes them unreliable: shown as not to be entered
};
// "enter", "failed", "refused", "withheld".
const char* verdict_name(numbers_verdict verdict);
// The command's exit status for it: exit_ok, exit_analysis_failed (failed
// or refused) or exit_withheld.
int verdict_exit_status(numbers_verdict verdict);

struct engine_analysis : chart_analysis {
    bool full_chart = true;
    // The adjustment to enter: only when the verdict is enter.
    std::optional<tovelandrix::_utl_lib_adjust_engine_result> result;
    numbers_verdict verdict = numbers_verdict::failed;
    // The adjustment computed but withheld, and why (one sentence each).
    std::optional<tovelandrix::_utl_lib_adjust_engine_result> withheld_result;
    std::vector<std::string> warnings;
};

struct dp_pair_analysis {
    chart_analysis reference;
    chart_analysis target;
    tovelandrix::host::onestep_sizes steps;
    // The adjustment to enter: only when the verdict is enter.
    std::optional<tovelandrix::_utl_lib_adjust_dp_result> result;
    std::vector<tovelandrix::host::trace_line> trace;  // both analyses', then the adjustment's
    numbers_verdict verdict = numbers_verdict::failed;
    std::optional<tovelandrix::_utl_lib_adjust_dp_result> withheld_result;
    std::vector<std::string> warnings;  // why the adjustment is withheld
};

// The sentence that says why a position was refused: which probe, where it
// was found and where the others put it; empty when the check did not fail.
std::string check_refusal_text(const chart_analysis& analysis);
// The sentence a check near its limit gives; empty when it is not.
std::string check_near_limit_text(const chart_analysis& analysis);

// The engine analysis of a scan and, when it answers 0, the adjustment; the
// library's trace lines also go to echo as they come.
engine_analysis run_engine_analysis(analysed_scan scan, bool full_chart, tovelandrix::host::trace_sink* echo);

// Both DP analyses on the paper given as the destination (0 or 1) and, when
// both answer 0, the DP adjustment with these one-step sizes.
dp_pair_analysis run_dp_pair(analysed_scan reference, analysed_scan target, unsigned int destination,
                             const tovelandrix::host::onestep_sizes& steps, tovelandrix::host::trace_sink* echo);

// The same, one scan after the other: each is loaded only for its own
// analysis and let go after it, so that one decoded scan is in memory at a
// time. The pair then keeps of each scan its size and kind, not its pixels:
// enough for the reports in text and JSON, not for pictures of the scan.
dp_pair_analysis run_dp_pair_in_turn(const std::function<analysed_scan()>& load_reference,
                                     const std::function<analysed_scan()>& load_target, unsigned int destination,
                                     const tovelandrix::host::onestep_sizes& steps);

// The table row of a probe's window: the analysis's row, row 0 for the
// destination probe, -1 for a window in no row.
int probe_row(const chart_analysis& analysis, const probe_record& probe);

// What the command calls a probe's group: "H_REAR", or "UNKNOWN" for a window
// in no row of the table.
std::string group_text(const probe_record& probe);

// The pixels a probe asked for.
tovelandrix::host::pixel_rect probe_pixels(const probe_record& probe);

// The position a probe found, when it found one.
std::optional<unsigned> found_position(const probe_record& probe);

// Which places of the edge record a probe found an edge for. The record
// holds a number in every place, but only these were measured: a place that
// was not probed (the reduced set) or whose probe failed is not a position.
struct measured_positions {
    bool v_top[6] = {};
    bool v_bottom[6] = {};
    bool h_front[5] = {};
    bool h_rear[5] = {};
};
measured_positions measured_positions_of(const chart_analysis& analysis);

}  // namespace timing_adjust

#endif
