#include "chart_analysis.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "analysis_session.h"
#include "cli_failure.h"
#include "dp_sheet_place.h"
#include "file_name_text.h"
#include "scan_analysis.h"

namespace timing_adjust {
namespace {

std::string px_text(double px) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f px", px);
    return text;
}

// The DP chart is the engine chart's frame with a bar across the sheet,
// 195 mm below its top edge: a scan where two or three of the DP bar
// windows find it is the DP chart, one where none does is not.
constexpr int dp_bar_seen = 2;

std::string scan_name(const chart_analysis& a) {
    return a.scan_path.empty() ? std::string("the scan") : tovelandrix::host::file_name_text(a.scan_path);
}

// Numbers of one chart's analysis entered as the other's would misadjust the
// machine: the wrong chart is refused, naming the command for it.
void refuse_dp_chart_given_to_engine(const chart_analysis& a) {
    if (a.dp_bar_edges < dp_bar_seen) return;
    throw usage_failure(scan_name(a) + ": this is the DP chart (it has the bar across the sheet 195 mm below its top "
                        "edge, which the engine chart does not): analyse it with timing-adjust dp");
}

void refuse_engine_chart_given_to_dp(const chart_analysis& a) {
    // Only where the frame's top was found is the bar within the windows'
    // reach; a sheet further off fails at its top.
    if (a.code != tovelandrix::UTL_LIB_ADJUST_ERR_V_BOTTOM || a.dp_bar_edges != 0) return;
    throw usage_failure(scan_name(a) + ": this is no DP chart: it has no bar across the sheet 195 mm below its top "
                        "edge (the engine chart has none): analyse an engine chart with timing-adjust engine, and "
                        "print the DP chart with timing-adjust chart dp");
}

// The two sides of a DP chart's frame (rear and front) lie as far apart on
// the target as on the reference: it is one sheet, read by one scanner.
// Further apart than this (600-dpi pixels) is not one sheet read twice.
std::string dp_width_warning(const chart_analysis& reference, const chart_analysis& target, double limit_px) {
    const measured_positions r = measured_positions_of(reference), t = measured_positions_of(target);
    if (!r.h_rear[0] || !r.h_front[0] || !t.h_rear[0] || !t.h_front[0]) return {};
    const double wr = static_cast<double>(reference.edge_info.h_front[0]) - reference.edge_info.h_rear[0];
    const double wt = static_cast<double>(target.edge_info.h_front[0]) - target.edge_info.h_rear[0];
    if (std::fabs(wt - wr) <= limit_px) return {};
    return "the frame is " + px_text(wt) + " wide across the feed on the target and " + px_text(wr) +
           " on the reference (h_front[0] - h_rear[0]): one sheet read twice gives the same width; check that both "
           "scans show the same chart, whole and flat";
}

dp_pair_analysis pair_analysis(tovelandrix::host::dp_pair_outcome outcome, analysed_scan reference,
                               analysed_scan target) {
    dp_pair_analysis pair;
    pair.steps = outcome.steps;
    pair.result = outcome.result;
    for (const auto* lines : {&outcome.reference.trace, &outcome.target.trace, &outcome.adjust_trace}) {
        pair.trace.insert(pair.trace.end(), lines->begin(), lines->end());
    }
    pair.reference = chart_analysis(std::move(outcome.reference), std::move(reference));
    pair.target = chart_analysis(std::move(outcome.target), std::move(target));
    refuse_engine_chart_given_to_dp(pair.reference);
    refuse_engine_chart_given_to_dp(pair.target);
    if (!pair.result) {
        pair.verdict = numbers_verdict::failed;
    } else if (pair.reference.check.failed() || pair.target.check.failed()) {
        pair.verdict = numbers_verdict::refused;
        pair.result.reset();
    } else {
        for (const chart_analysis* a : {&pair.reference, &pair.target}) {
            const std::string near = check_near_limit_text(*a);
            if (!near.empty()) pair.warnings.push_back(std::string(a == &pair.reference ? "reference: " : "target: ") + near);
            for (const std::string& w : dp_place_warnings(*a, pair.steps)) {
                pair.warnings.push_back(std::string(a == &pair.reference ? "reference: " : "target: ") + w);
            }
        }
        const std::string width = dp_width_warning(pair.reference, pair.target, pair.reference.check.limit_px);
        if (!width.empty()) pair.warnings.push_back(width);
        pair.verdict = pair.warnings.empty() ? numbers_verdict::enter : numbers_verdict::withheld;
        if (pair.verdict == numbers_verdict::withheld) pair.withheld_result = std::exchange(pair.result, std::nullopt);
    }
    return pair;
}

// The size and kind of a scan without its pixels: every row is the same
// blank row.
std::shared_ptr<const tovelandrix::host::gray_image> scan_outline(const tovelandrix::host::gray_image& scan) {
    auto blank = std::make_shared<const std::vector<std::uint8_t>>(static_cast<std::size_t>(scan.width()), 255);
    auto outline = tovelandrix::host::gray_image::from_plane({blank->data(), 0, scan.width(), scan.height(), blank});
    outline->set_bilevel(scan.bilevel());
    return outline;
}

}  // namespace

chart_analysis::chart_analysis(tovelandrix::host::chart_outcome outcome, analysed_scan scan)
    : tovelandrix::host::chart_outcome(std::move(outcome)), analysed_scan(std::move(scan)) {}

engine_analysis run_engine_analysis(analysed_scan scan, bool full_chart, tovelandrix::host::trace_sink* echo) {
    tovelandrix::host::engine_outcome outcome = tovelandrix::host::analyse_engine_scan(scan.image, full_chart, echo, scan.placement.where);
    engine_analysis a;
    a.full_chart = outcome.full_chart;
    a.result = outcome.result;
    static_cast<chart_analysis&>(a) = chart_analysis(std::move(outcome), std::move(scan));
    refuse_dp_chart_given_to_engine(a);
    if (!a.result) {
        a.verdict = numbers_verdict::failed;
    } else if (a.check.failed()) {
        a.verdict = numbers_verdict::refused;
        a.result.reset();
    } else if (a.check.near_limit()) {
        a.verdict = numbers_verdict::withheld;
        a.warnings.push_back(check_near_limit_text(a));
        a.withheld_result = std::exchange(a.result, std::nullopt);
    } else {
        a.verdict = numbers_verdict::enter;
    }
    return a;
}

const char* verdict_name(numbers_verdict verdict) {
    switch (verdict) {
        case numbers_verdict::enter:
            return "enter";
        case numbers_verdict::failed:
            return "failed";
        case numbers_verdict::refused:
            return "refused";
        case numbers_verdict::withheld:
            return "withheld";
    }
    return "failed";
}

int verdict_exit_status(numbers_verdict verdict) {
    switch (verdict) {
        case numbers_verdict::enter:
            return exit_ok;
        case numbers_verdict::withheld:
            return exit_withheld;
        case numbers_verdict::failed:
        case numbers_verdict::refused:
            break;
    }
    return exit_analysis_failed;
}

std::string check_refusal_text(const chart_analysis& a) {
    if (!a.check.failed()) return {};
    std::string text;
    for (const tovelandrix::host::probe_fit& w : a.check.refused) {
        text += std::string(text.empty() ? "" : "; ") + w.field + " (" + tovelandrix::host::probe_group_name(w.group) +
                " probe, entry " + std::to_string(w.entry) + ") found its edge at " + px_text(w.position) +
                ", where the positions that fit put it at " + px_text(*w.expected);
    }
    return text + ": more than one rigid print on a flat sheet departs (" + px_text(a.check.limit_px) + ")";
}

std::string check_near_limit_text(const chart_analysis& a) {
    if (!a.check.near_limit()) return {};
    const tovelandrix::host::probe_fit& w = *a.check.worst();
    return w.field + " lies " + px_text(std::fabs(w.departure())) + " from where the other positions put it, near "
           "the " + px_text(a.check.limit_px) + " one rigid print departs at most: scan the chart again (clean "
           "glass, the sheet flat) before entering anything";
}

dp_pair_analysis run_dp_pair(analysed_scan reference, analysed_scan target, unsigned int destination,
                             const tovelandrix::host::onestep_sizes& steps, tovelandrix::host::trace_sink* echo) {
    tovelandrix::host::dp_pair_outcome outcome =
        tovelandrix::host::analyse_dp_scans({reference.image, reference.placement.where},
                                            {target.image, target.placement.where}, destination, steps, echo);
    return pair_analysis(std::move(outcome), std::move(reference), std::move(target));
}

dp_pair_analysis run_dp_pair_in_turn(const std::function<analysed_scan()>& load_reference,
                                     const std::function<analysed_scan()>& load_target, unsigned int destination,
                                     const tovelandrix::host::onestep_sizes& steps) {
    // Each scan is kept here only as its outline; the session holds its
    // pixels for the length of its analysis.
    analysed_scan reference;
    analysed_scan target;
    auto loader = [](const std::function<analysed_scan()>& load, analysed_scan& into) {
        return [&load, &into] {
            into = load();
            tovelandrix::host::placed_image pixels{std::move(into.image), into.placement.where};
            into.image = scan_outline(*pixels.image);
            return pixels;
        };
    };
    tovelandrix::host::dp_pair_outcome outcome = tovelandrix::host::analyse_dp_scans_in_turn(
        loader(load_reference, reference), loader(load_target, target), destination, steps);
    return pair_analysis(std::move(outcome), std::move(reference), std::move(target));
}

int probe_row(const chart_analysis& analysis, const probe_record& probe) {
    if (probe.entry < 0) return -1;
    return probe.group == tovelandrix::host::probe_group::destination ? 0 : analysis.row();
}

std::string group_text(const probe_record& probe) {
    return probe.entry < 0 ? "UNKNOWN" : tovelandrix::host::probe_group_name(probe.group);
}

tovelandrix::host::pixel_rect probe_pixels(const probe_record& probe) {
    return tovelandrix::host::window_pixels(probe.window);
}

std::optional<unsigned> found_position(const probe_record& probe) {
    if (probe.code != 0) return std::nullopt;
    return probe.pos_tenths;
}

measured_positions measured_positions_of(const chart_analysis& analysis) {
    measured_positions m;
    // Without a log of the probes nothing tells a measured place from
    // another: every place is taken as measured.
    if (analysis.probes.empty()) {
        for (bool& b : m.v_top) b = true;
        for (bool& b : m.v_bottom) b = true;
        for (bool& b : m.h_front) b = true;
        for (bool& b : m.h_rear) b = true;
        return m;
    }
    const std::vector<tovelandrix::host::probe_window> windows =
        tovelandrix::host::probe_windows(analysis.table, analysis.row());
    // A place no window of the table fills (the DP record's v_top[3..5]) is
    // no probe's, and keeps what the record holds.
    for (bool& b : m.v_top) b = true;
    for (bool& b : m.v_bottom) b = true;
    for (bool& b : m.h_front) b = true;
    for (bool& b : m.h_rear) b = true;
    const auto place = [&m](const std::string& field, bool measured) {
        const std::size_t open = field.find('[');
        if (open == std::string::npos) return;
        const std::string name = field.substr(0, open);
        const int i = std::atoi(field.c_str() + open + 1);
        if (name == "v_top" && i < 6) m.v_top[i] = measured;
        if (name == "v_bottom" && i < 6) m.v_bottom[i] = measured;
        if (name == "h_front" && i < 5) m.h_front[i] = measured;
        if (name == "h_rear" && i < 5) m.h_rear[i] = measured;
    };
    for (const tovelandrix::host::probe_window& w : windows) place(w.field, false);
    for (const probe_record& p : analysis.probes) {
        // (The destination probe's edge is h_front[0] until the H_FRONT probe
        // reads that window again.)
        if (p.code != 0 || p.entry < 0) continue;
        if (static_cast<std::size_t>(p.entry) >= windows.size()) continue;
        place(windows[static_cast<std::size_t>(p.entry)].field, true);
    }
    return m;
}

}  // namespace timing_adjust
