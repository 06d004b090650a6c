/*
 * Turns chart analyses into fixed-column text reports. Small helpers pad and right-align fields;
 * value_line sets a result's raw integer beside its conversion from tenths. print_engine_report
 * and print_dp_report write a head of scan, result and failure, then edge positions and adjustment
 * values to the given stream. failure_text explains a non-OK result from the probe that failed or,
 * failing that, from how far the v positions spread.
 */
#include "report_text.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>

#include "code_text.h"

namespace timing_adjust {
namespace {

// Pads with spaces to width and never cuts a longer string.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// Aligns to the right in width and never cuts, so a wider number pushes the columns after it
// along.
std::string right(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

std::string value_line(const std::string& name, long value, const char* unit, const char* whole_unit) {
    return "  " + padded(name, 12) + right(std::to_string(value), 7) + "  x " + padded(unit, 7) + "= " +
           right(tenths_text(value), 7) + " " + whole_unit;
}

// Prints the first count entries of values; count must not exceed the array's length.
std::string positions_line(const std::string& name, const unsigned short* values, int count) {
    std::string line = "  " + padded(name, 10);
    for (int i = 0; i < count; ++i) line += right(std::to_string(values[i]), 7);
    return line;
}

std::string window_text(const tovelandrix::host::pixel_rect& w) {
    return "window at x " + std::to_string(w.x) + ", y " + std::to_string(w.y) + ", " + std::to_string(w.width) +
           " x " + std::to_string(w.height) + " pixels";
}

// A page other than 1 is named, and a "Stopped at" line follows only when failure_text has a
// reason.
void print_analysis_head(std::ostream& out, const chart_analysis& a) {
    out << "  Scan        " << a.scan_path << (a.page != 1 ? ", page " + std::to_string(a.page) : std::string())
        << " (" << a.image->width() << " x " << a.image->height() << " pixels)\n";
    if (a.image->bilevel()) {
        out << "  Bilevel     black-and-white scan: every edge falls on a pixel boundary, so a position is\n"
               "              known to about half a pixel (0.5 px) instead of a fraction of one\n";
    }
    out << "  Result      " << a.code << " " << library_code_name(a.code) << ": " << library_code_meaning(a.code)
        << "\n";
    const std::string why = failure_text(a);
    if (!why.empty()) out << "  Stopped at  " << why << "\n";
}

std::string placement_text(const scan_placement& p) {
    // snprintf stops at the buffer's end, so an over-long line is cut rather than overrunning it.
    char text[200];
    // Hundredths, never shown as -0.00.
    const auto shown = [](double v) { return std::round(v * 100) / 100 + 0.0; };
    if (p.sheet_found) {
        std::snprintf(text, sizeof text, "sheet found at %.2f, %.2f mm, turned %.2f mrad", shown(p.offset_x_mm()),
                      shown(p.offset_y_mm()), shown(p.angle_mrad()));
    } else {
        std::snprintf(text, sizeof text, "the image taken as the machine frame");
    }
    std::string line = text;
    // The dpi is rounded to a whole number, with where it came from in parentheses.
    line += "; " + std::to_string(static_cast<int>(std::lround(p.dpi))) + " dpi (" + p.dpi_source + ")";
    if (p.rotate_deg != 0) line += "; turned " + std::to_string(p.rotate_deg) + " degrees clockwise (--rotate)";
    return line;
}

}  // namespace

// The sign is written apart from the magnitude, so -5 gives "-0.5" where -5 / 10 alone would drop
// it; -123 gives "-12.3".
std::string tenths_text(long tenths) {
    const long magnitude = std::labs(tenths);
    return std::string(tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

// Twelve lines: main_scale, sub_scale, timing, center, then angle[0..3] and margin[0..3].
std::vector<std::string> engine_value_lines(const tovelandrix::_utl_lib_adjust_engine_result& r) {
    std::vector<std::string> lines{value_line("main_scale", r.main_scale, "0.1 %", "%"),
                                   value_line("sub_scale", r.sub_scale, "0.1 %", "%"),
                                   value_line("timing", r.timing, "0.1 mm", "mm"),
                                   value_line("center", r.center, "0.1 mm", "mm")};
    for (int i = 0; i < 4; ++i) {
        lines.push_back(value_line("angle[" + std::to_string(i) + "]", r.angle[i], "0.1 mm", "mm"));
    }
    for (int i = 0; i < 4; ++i) {
        lines.push_back(value_line("margin[" + std::to_string(i) + "]", r.margin[i], "0.1 mm", "mm"));
    }
    return lines;
}

// The DP values are printed as raw step counts, with no conversion to units.
std::vector<std::string> dp_value_lines(const tovelandrix::_utl_lib_adjust_dp_result& r) {
    return {"  " + padded("sub_scale", 12) + right(std::to_string(r.sub_scale), 7) + "  steps",
            "  " + padded("timing", 12) + right(std::to_string(r.timing), 7) + "  steps",
            "  " + padded("center", 12) + right(std::to_string(r.center), 7) + "  steps"};
}

// An engine analysis stopped by the destination probe has no paper to name; a DP destination is
// marked as given.
std::string paper_of(const chart_analysis& a) {
    if (a.table == tovelandrix::host::probe_table::engine && a.code == tovelandrix::UTL_LIB_ADJUST_ERR_DESTINATION) {
        return "not recognised (the destination probe found no edge)";
    }
    const std::string given = a.table == tovelandrix::host::probe_table::dp ? " (as given)" : "";
    return paper_text(a.edge_info.destination) + ", destination " + std::to_string(a.edge_info.destination) + given;
}

std::string spread_text(const chart_analysis& a) {
    // Only a DIFFER result with at least three probes has a spread to describe; otherwise empty.
    if (a.code != tovelandrix::UTL_LIB_ADJUST_ERR_DIFFER || a.probes.size() < 3) return {};
    // The last probe's group picks the row: positions 100, 103 and 101 spread by 3 pixels.
    const bool top = a.probes.back().group == tovelandrix::host::probe_group::v_top;
    const unsigned short* v = top ? a.edge_info.v_top : a.edge_info.v_bottom;
    const int hi = *std::max_element(v, v + 3);
    const int lo = *std::min_element(v, v + 3);
    return "positions " + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) +
           " spread by " + std::to_string(hi - lo) + " pixels (" +
           std::to_string(tovelandrix::host::dp_spread_limit_px) + " at most)";
}

// An OK result gives nothing; a failed probe is described first, then a DIFFER spread, then a
// fallback line.
std::string failure_text(const chart_analysis& a) {
    if (a.code == tovelandrix::UTL_LIB_ADJUST_OK) return {};
    if (const probe_record* failed = a.failed_probe()) {
        return group_text(*failed) + " probe, entry " + std::to_string(failed->entry) + ", " +
               window_text(probe_pixels(*failed)) +
               ": " + scanner_failure_text(failed->code, failed->edge_dir) + " (scanner code " +
               hex_code(failed->code) + ")";
    }
    const std::string spread = spread_text(a);
    if (!spread.empty()) {
        return group_text(a.probes.back()) + " " + spread + ": the chart is skewed or an edge was misread";
    }
    return "no probe reported a failure";
}

void print_engine_report(std::ostream& out, const engine_analysis& a) {
    out << "Engine chart" << (a.full_chart ? "" : " (reduced set)") << "\n";
    print_analysis_head(out, a);
    out << "  Paper       " << paper_of(a) << "\n";
    out << "  Placement   " << placement_text(a.placement) << "\n";
    // The 180-degree hint appears only when no --rotate was given.
    if (a.code == tovelandrix::UTL_LIB_ADJUST_ERR_SET_DIR && a.placement.rotate_deg == 0) {
        out << "  Turned?     the set-direction mark is not where a sheet laid as the machine feeds it has it:\n"
               "              if the sheet lies turned by 180 degrees, --rotate 180 analyses it anyway\n";
    }
    out << "\n";
    out << "Edge positions (pixels)\n";
    // Six v positions and five h positions per row; the reduced set fills only some of them.
    out << positions_line("v_top", a.edge_info.v_top, 6) << "\n";
    out << positions_line("v_bottom", a.edge_info.v_bottom, 6) << "\n";
    out << positions_line("h_front", a.edge_info.h_front, 5) << "\n";
    out << positions_line("h_rear", a.edge_info.h_rear, 5) << "\n";
    if (!a.full_chart) out << "  (reduced set: only v_top[0..2], h_front[0] and h_rear[0] are probed)\n";
    // Values are printed only when the analysis produced a result.
    if (a.result) {
        out << "\nAdjustment values\n";
        if (!a.full_chart) {
            out << "  (from the reduced set: every position it does not probe enters as 0, so only\n"
                   "   main_scale, timing and center describe the chart)\n";
        }
        for (const std::string& line : engine_value_lines(*a.result)) out << line << "\n";
    } else {
        out << "\nNo adjustment values: the analysis did not succeed.\n";
    }
}

void print_dp_report(std::ostream& out, const tovelandrix::host::onestep_sizes& steps, const chart_analysis& reference,
                     const chart_analysis& target,
                     const std::optional<tovelandrix::_utl_lib_adjust_dp_result>& result) {
    // Paper and destination are taken from the reference analysis.
    out << "DP charts on " << paper_text(reference.edge_info.destination) << ", destination "
        << reference.edge_info.destination << "\n";
    out << "  One step    sub_scale " << steps.sub_scale_step << " x 0.00001 %, timing " << steps.timing_step
        << " x 0.00001 mm, center " << steps.center_step << " x 0.00001 mm\n";
    // The reference first, then the target, each with three v positions and one h position per
    // row.
    for (const chart_analysis* a : {&reference, &target}) {
        out << "\n" << (a == &reference ? "Reference" : "Target") << "\n";
        print_analysis_head(out, *a);
        out << positions_line("v_top", a->edge_info.v_top, 3) << "\n";
        out << positions_line("v_bottom", a->edge_info.v_bottom, 3) << "\n";
        out << positions_line("h_rear", a->edge_info.h_rear, 1) << "\n";
        out << positions_line("h_front", a->edge_info.h_front, 1) << "\n";
    }
    // Absent when either analysis failed, which the closing line reports.
    if (result) {
        out << "\nDP adjustment values\n";
        for (const std::string& line : dp_value_lines(*result)) out << line << "\n";
    } else {
        out << "\nNo DP adjustment values: an analysis did not succeed.\n";
    }
}

}  // namespace timing_adjust
