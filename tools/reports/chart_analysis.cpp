#include "chart_analysis.h"

#include <cstdint>
#include <cstdlib>
#include <utility>

#include "analysis_session.h"
#include "scan_analysis.h"

namespace timing_adjust {
namespace {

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
    return a;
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
