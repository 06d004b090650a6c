#include "scan_analysis.h"

#include <utility>

#include "analysis_session.h"
#include "image_scanner.h"

namespace tovelandrix::host {

engine_outcome analyse_engine_scan(std::shared_ptr<const gray_image> scan, bool full_chart, trace_sink* echo,
                                   const placement& where) {
    image_scanner scanner;
    scanner.set_image(std::move(scan));
    scanner.set_placement(where);
    analysis_session session(scanner, echo);
    return session.engine(full_chart);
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
        chart_outcome outcome = session.dp(destination);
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
