#include "dp_sheet_place.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "paper_format.h"

namespace timing_adjust {
namespace {

using tovelandrix::host::px_per_mm;

// The DP chart's frame: its inner edges, which the top, rear and front
// windows look at, lie 20 mm inside the sheet's sides.
constexpr double frame_inner_edge_mm = 20.0;

// The DP's reach. Its items hold a signed 16-bit count of steps (the
// library keeps the low 16 bits, so a larger correction would wrap), and
// its table's windows reach 236 pixels, 10 mm, on the nearer side of each
// edge they look at (the top window 118..709 around 472, the front window
// 6307..6898 around 6543): a sheet further off is outside what the DP
// table is made to measure, and with it what the DP corrects.
constexpr double window_reach_mm = 10.0;
constexpr double largest_step_count = 32767;

std::string mm_text(double mm) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f mm", mm);
    return text;
}

}  // namespace

double dp_correctable_mm(unsigned short step) {
    return std::min(window_reach_mm, largest_step_count * step / 100000.0);
}

dp_sheet_offset dp_sheet_offset_of(const chart_analysis& a) {
    dp_sheet_offset offset;
    const measured_positions m = measured_positions_of(a);
    const unsigned int destination = a.edge_info.destination;
    const tovelandrix::host::paper_format* sheet = nullptr;
    for (tovelandrix::host::paper p : {tovelandrix::host::paper::a3, tovelandrix::host::paper::ledger_11x17}) {
        if (tovelandrix::host::format_of(p).destination == destination) sheet = &tovelandrix::host::format_of(p);
    }
    if (sheet == nullptr) return offset;
    const unsigned short* top = a.edge_info.v_top;
    if (m.v_top[0] && m.v_top[1] && m.v_top[2]) {
        const double mean = (top[0] + top[1] + top[2]) / 3.0;
        offset.along_px = mean - frame_inner_edge_mm * px_per_mm;
    }
    if (m.h_rear[0] && m.h_front[0]) {
        const double middle = (a.edge_info.h_rear[0] + a.edge_info.h_front[0]) / 2.0;
        offset.across_px = middle - sheet->width_mm / 2 * px_per_mm;
    }
    return offset;
}

std::vector<std::string> dp_place_warnings(const chart_analysis& a, const tovelandrix::host::onestep_sizes& steps) {
    std::vector<std::string> warnings;
    if (a.probes.empty()) return warnings;
    const dp_sheet_offset offset = dp_sheet_offset_of(a);
    const auto check = [&warnings](const std::optional<double>& px, unsigned short step, const char* later,
                                   const char* earlier, const char* item) {
        if (!px) return;
        const double mm = *px / px_per_mm;
        const double reach = dp_correctable_mm(step);
        if (std::fabs(mm) <= reach) return;
        warnings.push_back("the sheet lies " + mm_text(std::fabs(mm)) + " " + (mm > 0 ? later : earlier) +
                           " than its place, more than the DP's " + item + " corrects (" + mm_text(reach) +
                           "): check how the sheet was fed and scanned before entering the corrections");
    };
    check(offset.along_px, steps.timing_step, "later along the feed", "earlier along the feed", "timing");
    check(offset.across_px, steps.center_step, "nearer the front side", "nearer the rear side", "centering");
    return warnings;
}

}  // namespace timing_adjust
