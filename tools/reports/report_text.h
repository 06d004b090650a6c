// The readable report printed when --json is not given.
#ifndef TIMING_ADJUST_REPORT_TEXT_H
#define TIMING_ADJUST_REPORT_TEXT_H

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "chart_analysis.h"
#include "onestep_sizes.h"

namespace timing_adjust {

// "-1.0" for -10 tenths: exact, no floating point.
std::string tenths_text(long tenths);

// One line per engine adjustment value: name, value, unit, value in mm or %;
// from the reduced set, only the values it determines.
std::vector<std::string> engine_value_lines(const tovelandrix::_utl_lib_adjust_engine_result& result,
                                            bool full_chart);

// "v_top        472    472      -": a group's positions, "-" in a place not
// measured.
// Where the machine frame lay in the scan: the sheet found (offset, angle)
// or the image taken as the frame, the resolution and its source, the turn.
std::string placement_text(const scan_placement& placement);

std::string measured_positions_text(const std::string& name, const unsigned short* values, const bool* measured,
                                   int count);
// One line per DP adjustment value, in steps.
std::vector<std::string> dp_value_lines(const tovelandrix::_utl_lib_adjust_dp_result& result);
// The same with what the steps come to: "timing  3 steps x 0.04233 mm =
// 0.12699 mm".
std::vector<std::string> dp_steps_lines(const tovelandrix::_utl_lib_adjust_dp_result& result,
                                        const tovelandrix::host::onestep_sizes& steps);
// "0.04233" for 4233 hundred-thousandths: exact, no floating point.
std::string decimal_5(long long hundred_thousandths);

// Why the analysis stopped, one line (empty when it answered 0): the failed
// probe and the scanner's reason, or the group whose positions spread.
std::string failure_text(const chart_analysis& analysis);

// What to look at on the print and on the scan when an analysis failed, one
// sentence each; the terminal and the PDF report give the same.
std::vector<std::string> failure_hints(const chart_analysis& analysis);

// The paper of an analysed chart and its destination; an engine chart whose
// destination probe failed has none.
std::string paper_of(const chart_analysis& analysis);

// For a DP group refused for its spread: "positions 449, 471, 494 spread by
// 45 pixels (35 at most)"; empty otherwise.
std::string spread_text(const chart_analysis& analysis);

void print_engine_report(std::ostream& out, const engine_analysis& analysis);
void print_dp_report(std::ostream& out, const dp_pair_analysis& pair, bool steps_given);

// The lines that state the rigid-print check of an analysis (none when it
// was not made): what was looked at again, each group's largest departure,
// and the probe refused.
std::vector<std::string> check_lines(const chart_analysis& analysis);

}  // namespace timing_adjust

#endif
