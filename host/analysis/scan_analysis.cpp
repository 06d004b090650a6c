#include "scan_analysis.h"

#include <cmath>
#include <utility>

#include "analysis_session.h"
#include "image_scanner.h"
#include "print_check.h"

namespace tovelandrix::host {
namespace {

// The probe that read a window last in an outcome.
const probe_record* last_probe_of(const chart_outcome& outcome, int entry) {
    const probe_record* out = nullptr;
    for (const probe_record& p : outcome.probes) {
        if (p.entry == entry) out = &p;
    }
    return out;
}

// Runs an analysis, checks that its positions fit one rigid print, and
// while the position furthest off does not, looks at its window again: when
// the window holds another edge that fits the others, the analysis is made
// again with that edge. The outcome keeps the check and what was looked at
// again.
template <class Outcome, class Analyse>
Outcome analyse_checked(chart_kind kind, image_scanner& scanner, const Analyse& analyse) {
    std::vector<DVC_SCN_CALIB_POSI_ATTR_> others;
    std::vector<second_look> looks;
    for (;;) {
        scanner.set_other_edge_windows(others);
        Outcome outcome = analyse();
        outcome.check = check_print(kind, outcome);
        outcome.second_looks = looks;
        if (!outcome.check.failed()) return outcome;
        // The first refused window whose other edge fits where the positions
        // that fit put it.
        const probe_record* again = nullptr;
        for (const probe_fit& f : outcome.check.refused) {
            const probe_record* probe = last_probe_of(outcome, f.entry);
            if (probe == nullptr || probe->took_other || !probe->other_position || !f.expected) continue;
            if (std::fabs(*probe->other_position - *f.expected) > outcome.check.limit_px) continue;
            again = probe;
            looks.push_back({f.entry, f.field, probe->position, *probe->other_position});
            break;
        }
        if (again == nullptr) return outcome;
        others.push_back(again->window);
    }
}

// The DP chart's bar windows that find an edge on the scanner's image: the
// way to tell the DP chart from the engine chart, which prints the same
// frame but no bar. The scanner's probe log is left empty.
int dp_bar_edges(image_scanner& scanner, int row) {
    int found = 0;
    for (const probe_window& w : probe_windows(probe_table::dp, row)) {
        if (w.group != probe_group::v_bottom) continue;
        unsigned int tenths = 0;
        if (scanner.find_edge(w.attr, &tenths) == 0) ++found;
    }
    scanner.clear_records();
    return found;
}

}  // namespace

engine_outcome analyse_engine_scan(std::shared_ptr<const gray_image> scan, bool full_chart, trace_sink* echo,
                                   const placement& where) {
    image_scanner scanner;
    scanner.set_image(std::move(scan));
    scanner.set_placement(where);
    engine_outcome outcome = analyse_checked<engine_outcome>(chart_kind::engine, scanner, [&] {
        analysis_session session(scanner, echo);
        return session.engine(full_chart);
    });
    // Only a paper found names the row of the DP windows.
    if (outcome.code != UTL_LIB_ADJUST_ERR_DESTINATION) outcome.dp_bar_edges = dp_bar_edges(scanner, outcome.row());
    return outcome;
}

dp_pair_outcome analyse_dp_scans(placed_image reference, placed_image target, unsigned int destination,
                                 const onestep_sizes& steps, trace_sink* echo) {
    return analyse_dp_scans_in_turn([&] { return std::move(reference); }, [&] { return std::move(target); },
                                    destination, steps, echo);
}

dp_pair_outcome analyse_dp_scans_in_turn(const scan_loader& load_reference, const scan_loader& load_target,
                                         unsigned int destination, const onestep_sizes& steps, trace_sink* echo) {
    image_scanner scanner;
    analysis_session session(scanner, echo);
    dp_pair_outcome pair;
    pair.steps = steps;
    // Each scan read with its own placement, and let go after its analysis.
    const auto analyse = [&](const scan_loader& load) {
        placed_image scan = load();
        scanner.set_image(std::move(scan.image));
        scanner.set_placement(scan.where);
        chart_outcome outcome =
            analyse_checked<chart_outcome>(chart_kind::dp, scanner, [&] { return session.dp(destination); });
        outcome.dp_bar_edges = dp_bar_edges(scanner, outcome.row());
        scanner.set_image(nullptr);
        scanner.set_placement(identity_placement());
        return outcome;
    };
    pair.reference = analyse(load_reference);
    pair.target = analyse(load_target);
    scanner.set_onestep(steps.sub_scale_step, steps.timing_step, steps.center_step);
    session.adjust_dp(pair);
    return pair;
}

}  // namespace tovelandrix::host
