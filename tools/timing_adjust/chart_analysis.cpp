/*
 * Runs the library's engine and DP analyses on an image through the scanner backend. It then turns
 * the scanner's record of every window it was asked to probe into probe reports tied to probe
 * table entries. Each run clears the scanner's records and sets its image before calling the
 * library, and reads the records right after, so the reports hold that analysis's probes alone.
 * run_dp_pair runs two DP analyses in turn on one scanner and computes the adjustment only when
 * both answer OK.
 */
#include "chart_analysis.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace timing_adjust {
namespace {

using tovelandrix::host::image_scanner;
using tovelandrix::host::probe_table;
using tovelandrix::host::probe_window;

// The engine's destination probe: entry 12, the same window in both rows.
constexpr int engine_destination_entry = 12;

// The attribute structures are compared byte for byte, so windows match only when all their bytes
// are equal.
bool same_window(const tovelandrix::DVC_SCN_CALIB_POSI_ATTR_& a, const tovelandrix::DVC_SCN_CALIB_POSI_ATTR_& b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// Ties the scanner's records to the probe table entries they came from.
std::vector<probe_report> reports_of(const image_scanner& scanner, probe_table table, int row) {
    // The table windows of the analysis's row, against which each recorded window is matched.
    const std::vector<probe_window> windows = tovelandrix::host::probe_windows(table, row);
    std::vector<probe_report> out;
    for (const auto& record : scanner.records()) {
        probe_report r;
        r.window = tovelandrix::host::window_pixels(record.window);
        r.edge_dir = record.edge_dir;
        r.code = record.code;
        // A position is kept only for a probe whose scanner code says it found the edge.
        if (record.code == 0) r.position_tenths = record.pos_tenths;
        r.attr = record.window;
        // The first table window with identical bytes gives the entry, row and group. A record
        // that matches none keeps entry and row at -1 and is grouped UNKNOWN.
        const auto match = std::find_if(windows.begin(), windows.end(),
                                        [&](const probe_window& w) { return same_window(w.attr, record.window); });
        if (match != windows.end()) {
            r.entry = match->entry;
            r.row = row;
            r.group = group_name(*match);
        } else {
            r.group = "UNKNOWN";
        }
        out.push_back(std::move(r));
    }
    // The engine analysis opens with the destination probe on entry 12.
    if (table == probe_table::engine && !out.empty() && out.front().entry == engine_destination_entry) {
        out.front().group = "DESTINATION";
        out.front().row = 0;
    }
    return out;
}

}  // namespace

std::string group_name(const probe_window& window) {
    return tovelandrix::host::probe_group_name(window.group);
}

int analysis_row(const chart_analysis& analysis) {
    // The low byte of destination picks the row. 0 and 1 stand as they are and any other value
    // falls back to row 0: 0x101 gives 1, and 2 gives 0.
    const unsigned row = analysis.edge_info.destination & 0xFFu;
    return row <= 1 ? static_cast<int>(row) : 0;
}

engine_analysis run_engine_analysis(image_scanner& scanner, std::string scan_path,
                                    std::shared_ptr<const tovelandrix::host::gray_image> image, bool full_chart) {
    engine_analysis a;
    a.scan_path = std::move(scan_path);
    a.image = std::move(image);
    a.table = probe_table::engine;
    a.full_chart = full_chart;
    // A full chart plans every engine entry; the reduced set plans only the six entries listed.
    if (full_chart) {
        for (int e = 0; e < tovelandrix::host::engine_table_entries; ++e) a.planned_entries.push_back(e);
    } else {
        a.planned_entries = {0, 1, 6, 7, 8, 12};
    }
    // Cleared and set before the library runs, so the records read afterwards come from this
    // analysis only.
    scanner.clear_records();
    scanner.set_image(a.image);
    tovelandrix::utl_lib_adjust_engine_timing engine;
    a.code = engine.analyze_edge_info(&a.edge_info, full_chart ? 1 : 0);
    // Probes are gathered whatever the code, so a failed analysis still shows which probes ran.
    a.probes = reports_of(scanner, a.table, analysis_row(a));
    // The adjustment is computed only on success, so result stays empty otherwise.
    if (a.code == tovelandrix::UTL_LIB_ADJUST_OK) {
        tovelandrix::_utl_lib_adjust_engine_result result{};
        engine.calc_engine_adjust(a.edge_info, &result);
        a.result = result;
    }
    return a;
}

chart_analysis run_dp_analysis(image_scanner& scanner, std::string scan_path,
                               std::shared_ptr<const tovelandrix::host::gray_image> image, unsigned int destination) {
    chart_analysis a;
    a.scan_path = std::move(scan_path);
    a.image = std::move(image);
    a.table = probe_table::dp;
    // The paper goes in through edge_info; analysis_row later takes the row from this same field.
    a.edge_info.destination = destination;
    // A DP analysis plans every entry of the DP table.
    for (int e = 0; e < tovelandrix::host::dp_table_entries; ++e) a.planned_entries.push_back(e);
    scanner.clear_records();
    scanner.set_image(a.image);
    a.code = tovelandrix::utl_lib_adjust_dp_timing().analyze_edge_info(&a.edge_info);
    a.probes = reports_of(scanner, a.table, analysis_row(a));
    return a;
}

dp_pair_analysis run_dp_pair(image_scanner& scanner, std::string reference_path,
                             std::shared_ptr<const tovelandrix::host::gray_image> reference,
                             std::string target_path, std::shared_ptr<const tovelandrix::host::gray_image> target,
                             unsigned int destination, const tovelandrix::host::onestep_sizes& steps) {
    dp_pair_analysis pair;
    pair.steps = steps;
    // The reference runs first and the target second on one scanner. Each run clears the records
    // of the one before, so each analysis's probes are taken inside its own run.
    pair.reference = run_dp_analysis(scanner, std::move(reference_path), std::move(reference), destination);
    pair.target = run_dp_analysis(scanner, std::move(target_path), std::move(target), destination);
    if (pair.reference.code == tovelandrix::UTL_LIB_ADJUST_OK && pair.target.code == tovelandrix::UTL_LIB_ADJUST_OK) {
        // The one-step sizes are given to the scanner only after both analyses, just before the
        // adjustment that uses them.
        scanner.set_onestep(steps.sub_scale_step, steps.timing_step, steps.center_step);
        tovelandrix::_utl_lib_adjust_dp_result result{};
        tovelandrix::utl_lib_adjust_dp_timing().calc_dp_adjust(pair.reference.edge_info, pair.target.edge_info,
                                                               &result, 1);
        pair.result = result;
    }
    return pair;
}

std::vector<probe_window> unprobed_windows(const chart_analysis& analysis) {
    std::vector<probe_window> out;
    // Lists the windows of the analysis's row whose entry is planned but named by no report. An
    // entry outside the plan is never listed, even when unprobed.
    for (const probe_window& w : tovelandrix::host::probe_windows(analysis.table, analysis_row(analysis))) {
        const bool probed = std::any_of(analysis.probes.begin(), analysis.probes.end(),
                                        [&](const probe_report& p) { return p.entry == w.entry; });
        const bool planned = std::find(analysis.planned_entries.begin(), analysis.planned_entries.end(), w.entry) !=
                             analysis.planned_entries.end();
        if (planned && !probed) out.push_back(w);
    }
    return out;
}

}  // namespace timing_adjust
