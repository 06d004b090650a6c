/*
 * Derived views over one chart analysis: the table row its record names, the planned windows that
 * no probe reached, the first failed probe, and the texts of a trace.
 */
#include "analysis_outcome.h"

#include <algorithm>

namespace tovelandrix::host {

int chart_outcome::row() const {
    // Only the low byte of the destination picks the row, and any value above 1 falls back to row
    // 0: 0x101 gives row 1, and 2 gives row 0.
    const unsigned row = edge_info.destination & 0xFFu;
    return row <= 1 ? static_cast<int>(row) : 0;
}

std::vector<probe_window> chart_outcome::unprobed_windows() const {
    std::vector<probe_window> out;
    for (const probe_window& w : probe_windows(table, row())) {
        const bool probed =
            std::any_of(probes.begin(), probes.end(), [&](const probe_record& p) { return p.entry == w.entry; });
        const bool planned = std::find(planned_entries.begin(), planned_entries.end(), w.entry) != planned_entries.end();
        // With an empty probe log, as when the scanner keeps no log, every planned window of the
        // row is listed.
        if (planned && !probed) out.push_back(w);
    }
    return out;
}

const probe_record* chart_outcome::failed_probe() const {
    const auto failed = std::find_if(probes.begin(), probes.end(), [](const probe_record& p) { return p.code != 0; });
    return failed == probes.end() ? nullptr : &*failed;
}

std::vector<std::string> trace_texts(const std::vector<trace_line>& trace) {
    std::vector<std::string> out;
    out.reserve(trace.size());
    for (const trace_line& line : trace) out.push_back(line.text);
    return out;
}

}  // namespace tovelandrix::host
