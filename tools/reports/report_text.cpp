/*
 * Builds the plain-text analysis report: head lines for each scan, check and refusal lines, the
 * reason an analysis stopped with hints, the table of edge positions, and the adjustment values.
 * It covers an engine chart, or a DP pair read as reference and target. The two print_ functions
 * write to a stream by composing the public line builders, which each return finished strings with
 * no state kept between calls. Columns line up through padded and right, which pad to a width but
 * never cut a longer string. Values arrive as whole numbers in fixed units (tenths,
 * hundred-thousandths) and are turned into decimals with integer arithmetic.
 */
#include "report_text.h"

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <exception>
#include <optional>

#include "code_text.h"
#include "dp_sheet_place.h"
#include "edge_finder.h"
#include "file_name_text.h"
#include "scan_look.h"

namespace timing_adjust {
namespace {

// Pads on the right. A string already as wide or wider is returned whole, so a long name pushes
// the later columns along instead of being cut; padded("timing", 12) is "timing" followed by six
// spaces.
std::string padded(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : s + std::string(width - s.size(), ' ');
}

// Right-aligns by padding on the left, e.g. right("-12", 7) is four spaces followed by "-12"; a
// longer string is returned uncut.
std::string right(const std::string& s, std::size_t width) {
    return s.size() >= width ? s : std::string(width - s.size(), ' ') + s;
}

// One value row: the name in 12 columns, the raw whole number in 7, its unit in 7, then the value
// in whole units. For example, timing 25 with "0.1 mm" ends in "= " followed by "    2.5 mm".
std::string value_line(const std::string& name, long value, const char* unit, const char* whole_unit) {
    return "  " + padded(name, 12) + right(std::to_string(value), 7) + "  x " + padded(unit, 7) + "= " +
           right(tenths_text(value), 7) + " " + whole_unit;
}

// The two-space indent matches the other report lines; values and measured must each hold at least
// count entries.
std::string positions_line(const std::string& name, const unsigned short* values, const bool* measured, int count) {
    return "  " + measured_positions_text(name, values, measured, count);
}

std::string window_text(const tovelandrix::host::pixel_rect& w) {
    return "window at x " + std::to_string(w.x) + ", y " + std::to_string(w.y) + ", " + std::to_string(w.width) +
           " x " + std::to_string(w.height) + " pixels";
}

// Head lines shared by the engine and DP reports. The page appears only when it is not 1. The stop
// reason is printed only when failure_text gives one, then each hint follows on its own line.
// a.image is dereferenced, so it must not be null.
void print_analysis_head(std::ostream& out, const chart_analysis& a) {
    out << "  Scan        " << tovelandrix::host::file_name_text(a.scan_path) << (a.page != 1 ? ", page " + std::to_string(a.page) : std::string())
        << " (" << a.image->width() << " x " << a.image->height() << " pixels)\n";
    if (a.image->bilevel()) {
        out << "  Bilevel     black-and-white scan: every edge falls on a pixel boundary, so a position is\n"
               "              known to about half a pixel (0.5 px) instead of a fraction of one\n";
    }
    out << "  Result      " << a.code << " " << library_code_name(a.code) << ": " << library_code_meaning(a.code)
        << "\n";
    const std::string why = failure_text(a);
    if (!why.empty()) out << "  Stopped at  " << why << "\n";
    for (const std::string& hint : failure_hints(a)) out << "  Hint        " << hint << "\n";
}

// Rounds to tenths before formatting. Adding 0.0 turns the negative zero that round gives for
// small negatives into positive zero, so -0.04 prints as "0.0", not "-0.0".
std::string one_decimal(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", std::round(v * 10) / 10 + 0.0);
    return text;
}

}  // namespace

// Returns nothing when the check did not run. Otherwise it gives one line per second look, then
// either the "none could be checked" line or the count line, plus a refusal and its hint when
// check_refusal_text is not empty.
std::vector<std::string> check_lines(const chart_analysis& a) {
    using tovelandrix::host::probe_group;
    std::vector<std::string> out;
    if (!a.check.ran) return out;
    for (const tovelandrix::host::second_look& look : a.second_looks) {
        out.push_back("  Looked again " + look.field + " (entry " + std::to_string(look.entry) + "): its first edge, at " +
                      one_decimal(look.first) + " px, did not fit the others; the window's other edge, at " +
                      one_decimal(look.used) + " px, fits and is used");
    }
    // Largest departure per group, in the fixed order h_rear, v_top, h_front, v_bottom. Groups
    // without a value are left out, and ", " goes only between entries.
    std::string groups;
    const std::size_t checked = a.check.checked();
    for (probe_group g : {probe_group::h_rear, probe_group::v_top, probe_group::h_front, probe_group::v_bottom}) {
        if (const std::optional<double> d = a.check.largest_departure(g)) {
            groups += std::string(groups.empty() ? "" : ", ") + tovelandrix::host::probe_group_name(g) + " " +
                      one_decimal(*d);
        }
    }
    // The second-look lines already pushed stay ahead of this single line.
    if (checked == 0) {
        out.push_back("  Check       no position is determined by the others here: none could be checked");
        return out;
    }
    // With fits holding 12 entries and 10 checked, this adds "; 2 not determined by the others,
    // unchecked"; it stays empty when every fit was checked.
    const std::string unchecked =
        checked < a.check.fits.size() ? "; " + std::to_string(a.check.fits.size() - checked) +
                                            " not determined by the others, unchecked"
                                      : "";
    out.push_back("  Check       " + std::to_string(checked) + " positions against the fit of the others, largest "
                  "departure (px): " + groups + "; limit " + one_decimal(a.check.limit_px) + unchecked);
    const std::string refusal = check_refusal_text(a);
    if (!refusal.empty()) {
        out.push_back("  Refused     " + refusal);
        out.push_back("  Hint        A line or a mark on the scan inside that window (dirt on the glass, a pen "
                      "stroke), a crease, or a scan that is not the whole sheet: clean the glass, scan the whole sheet "
                      "flat again, and look at that window in the overlay.");
    }
    return out;
}

// Either the found sheet's offset and turn in hundredths, or a note that the image is taken as the
// machine frame. It then adds the resolution with its source, and the --rotate turn only when it
// is not zero.
std::string placement_text(const scan_placement& p) {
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
    // The resolution is rounded to the nearest whole number, so 599.6 dpi reads "600 dpi".
    line += "; " + std::to_string(static_cast<int>(std::lround(p.dpi))) + " dpi (" + p.dpi_source + ")";
    if (p.rotate_deg != 0) line += "; turned " + std::to_string(p.rotate_deg) + " degrees clockwise (--rotate)";
    return line;
}

// The name fills 10 columns, and each of the count entries fills 7: its value when measured[i] is
// set, otherwise "-". The engine report passes 6 or 5 entries per row and the DP report 3 or 1.
std::string measured_positions_text(const std::string& name, const unsigned short* values, const bool* measured,
                                   int count) {
    std::string line = padded(name, 10);
    for (int i = 0; i < count; ++i) line += right(measured[i] ? std::to_string(values[i]) : "-", 7);
    return line;
}

namespace {

// An engine analysis stopped at its first windows (the destination, the
// set direction, or the first window after them) has a scan that may be no
// chart at all, or one far off its place: the scan tells which.
std::optional<std::string> scan_look_hint(const chart_analysis& a, const probe_record* failed) {
    // Gives a hint only when the first probe record is the destination, the failed record is a
    // no-edge failure, and it lies at index 0, 1 or 2 of a.probes. failed is taken to point into
    // a.probes. In every other case the caller falls back to the hints chosen by scanner code.
    if (failed == nullptr || a.image == nullptr || a.probes.empty() ||
        a.probes.front().group != tovelandrix::host::probe_group::destination ||
        failed->code != tovelandrix::host::image_scanner_code_no_edge || failed - a.probes.data() > 2) {
        return std::nullopt;
    }
    scan_look look;
    try {
        // The second argument tells look_at_scan whether the placement's transform is the
        // identity.
        look = look_at_scan(*a.image, a.placement.where.is_identity());
    } catch (const std::exception&) {
        return std::nullopt;  // the scan cannot be read again: the usual hints
    }
    switch (look.kind) {
        case scan_kind::blank:
            return "The scan looks blank: almost no pixel is dark. Scan the printed side of the chart (face down on "
                   "the glass), and check that the print holds toner.";
        case scan_kind::photo:
            return "The scan looks like a photo, not the chart: large areas are mid gray, where the chart has only "
                   "paper and toner. Scan the printed chart.";
        // The shift text is built from the two offsets. An offset of zero is left out, and each
        // one is shown as its rounded magnitude in whole millimetres, with the sign choosing the
        // direction. For example, along_mm -23.6 gives "its top edge 24 mm past its window,
        // earlier along the feed".
        case scan_kind::shifted: {
            std::string where;
            const auto mm = [](double v) { return std::to_string(std::lround(std::fabs(v))) + " mm"; };
            if (look.along_mm != 0) {
                where += "its top edge " + mm(look.along_mm) + " past its window, " +
                         (look.along_mm > 0 ? "later" : "earlier") + " along the feed";
            }
            if (look.across_mm != 0) {
                where += std::string(where.empty() ? "" : "; ") + "its rear edge " + mm(look.across_mm) +
                         " past its window, " + (look.across_mm > 0 ? "towards the front" : "towards the rear");
            }
            return "The chart is on the scan but centimetres off its place: " + where +
                   ". Lay the sheet against the rear guide, leading edge first, and print the chart at 100 % (no "
                   "fitting to the page).";
        }
        // An unclear look gives no hint of its own, so the usual hints apply.
        case scan_kind::unclear:
            break;
    }
    return std::nullopt;
}

}  // namespace

// Hints are tried in a fixed order. The scan-look hint comes first, alone. A group whose windows
// differ gets two fixed hints. With no failed probe there are no hints. Otherwise the failed
// probe's scanner code decides.
std::vector<std::string> failure_hints(const chart_analysis& a) {
    using namespace tovelandrix;
    const probe_record* failed = a.failed_probe();
    if (const std::optional<std::string> hint = scan_look_hint(a, failed)) return {*hint};
    // A sheet found on a flatbed's bed lies where it was laid; only the
    // machine's own scanner has a rear guide.
    const bool on_bed = a.placement.sheet_found;
    // This test comes before the check for a failed probe. A DIFFER result therefore gets hints
    // even when no probe failed, matching failure_text, which reports the spread in that case.
    if (a.code == UTL_LIB_ADJUST_ERR_DIFFER) {
        return {std::string(on_bed ? "Check the scan: the sheet must lie flat and straight on the bed"
                                   : "Check the scan: the sheet must lie straight against the rear guide") +
                    "; the three windows of the group found positions too far apart (see their pages).",
                "Check the print: the band the group looks at must be straight, whole and unsmudged."};
    }
    if (failed == nullptr) return {};
    switch (failed->code) {
        case tovelandrix::host::image_scanner_code_outside_image:
            if (on_bed) {
                return {"Check the scan: the whole sheet must lie on the bed, clear of the image's border; this "
                        "window lies outside the image."};
            }
            // The resolution named is the placement's, rounded to a whole dpi, since a scan at
            // another resolution puts the window outside the image.
            return {"Check the scan: it must hold the whole sheet at " +
                    std::to_string(static_cast<int>(std::lround(a.placement.dpi))) +
                    " dpi; this window lies outside it (a cropped scan, or a scan at another resolution)."};
        case tovelandrix::host::image_scanner_code_no_edge:
            break;
        default:
            // Any scanner code other than outside-image and no-edge gets this single generic hint.
            return {"Check the scan file: the scanner could not probe this window."};
    }
    std::vector<std::string> out;
    // The destination and set-direction hints apply only to a record with a non-negative entry;
    // any other no-edge failure gets the frame-band hint.
    if (failed->entry >= 0 && failed->group == tovelandrix::host::probe_group::destination) {
        out.push_back("Check the paper: the destination window looks for the front band of the frame of an A3 or "
                      "11 x 17 in sheet; another paper size, or a chart not printed at 100 %, has it elsewhere.");
        out.push_back("Check what was scanned: a blank page or a photo has no frame band at all; a chart shifted "
                      "by centimetres on the glass has it outside the window (see the overlay).");
    } else if (failed->entry >= 0 && failed->group == tovelandrix::host::probe_group::set_direction) {
        out.push_back("Check how the sheet lay: the orientation mark must be near the leading edge, right of the "
                      "middle; a sheet turned by 180 degrees or face down has it elsewhere.");
    } else {
        out.push_back("Check the print: the frame band this window looks at must be printed dark and whole, at "
                      "100 % (no fitting to the page).");
    }
    // This scan hint is always added last, so a no-edge failure yields exactly two hints, worded
    // for a bed or for the rear guide.
    out.push_back(std::string("Check the scan: the toner must read darker than the threshold of the window and "
                              "the paper lighter (see the profile on the window's page); ") +
                  (on_bed ? "the sheet must lie flat on the bed with its leading edge at the top of the image (or "
                            "be turned there with --rotate)."
                          : "the sheet must lie against the rear guide with its leading edge first."));
    return out;
}

// The sign is split off before dividing, because with a negative value / and % both go negative
// and would print "0.-5" for -5. Here -25 gives "-2.5" and 7 gives "0.7".
std::string tenths_text(long tenths) {
    const long magnitude = std::labs(tenths);
    return std::string(tenths < 0 ? "-" : "") + std::to_string(magnitude / 10) + "." + std::to_string(magnitude % 10);
}

// The reduced set yields three rows. The full chart yields twelve: main_scale, sub_scale, timing
// and center, then angle[0..3] and margin[0..3]. Scales are in 0.1 % and all the others in 0.1 mm.
std::vector<std::string> engine_value_lines(const tovelandrix::_utl_lib_adjust_engine_result& r, bool full_chart) {
    // The reduced set determines these three only.
    if (!full_chart) {
        return {value_line("main_scale", r.main_scale, "0.1 %", "%"), value_line("timing", r.timing, "0.1 mm", "mm"),
                value_line("center", r.center, "0.1 mm", "mm")};
    }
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

// Raw step counts with no conversion to units; dp_steps_lines gives the converted form.
std::vector<std::string> dp_value_lines(const tovelandrix::_utl_lib_adjust_dp_result& r) {
    return {"  " + padded("sub_scale", 12) + right(std::to_string(r.sub_scale), 7) + "  steps",
            "  " + padded("timing", 12) + right(std::to_string(r.timing), 7) + "  steps",
            "  " + padded("center", 12) + right(std::to_string(r.center), 7) + "  steps"};
}

// Formats a count of hundred-thousandths with five decimals, using integer arithmetic only. The
// sign is taken off first, so -1234 gives "-0.01234" and 250000 gives "2.50000".
std::string decimal_5(long long hundred_thousandths) {
    const long long m = std::llabs(hundred_thousandths);
    char text[48];
    std::snprintf(text, sizeof text, "%s%lld.%05lld", hundred_thousandths < 0 ? "-" : "", m / 100000, m % 100000);
    return text;
}

std::vector<std::string> dp_steps_lines(const tovelandrix::_utl_lib_adjust_dp_result& r,
                                   const tovelandrix::host::onestep_sizes& steps) {
    // The product of steps and step size is formed in long long before formatting. Timing -3 steps
    // with a step of 500 reads "-3 steps x 0.00500 mm = -0.01500 mm".
    const auto line = [](const char* name, short value, unsigned short step, const char* unit) {
        return padded(name, 12) + right(std::to_string(value), 7) + " steps x " + decimal_5(step) + " " + unit +
               " = " + decimal_5(static_cast<long long>(value) * step) + " " + unit;
    };
    return {line("sub_scale", r.sub_scale, steps.sub_scale_step, "%"),
            line("timing", r.timing, steps.timing_step, "mm"),
            line("center", r.center, steps.center_step, "mm")};
}


// For an engine chart whose destination probe failed, no paper can be named. A DP chart's
// destination is the one supplied, so it is marked "(as given)".
std::string paper_of(const chart_analysis& a) {
    if (a.table == tovelandrix::host::probe_table::engine && a.code == tovelandrix::UTL_LIB_ADJUST_ERR_DESTINATION) {
        return "not recognised (the destination probe found no edge)";
    }
    const std::string given = a.table == tovelandrix::host::probe_table::dp ? " (as given)" : "";
    return paper_text(a.edge_info.destination) + ", destination " + std::to_string(a.edge_info.destination) + given;
}

// Applies only to a DIFFER result with at least three probe records. The group is taken from the
// last record: v_top uses the v_top positions, and anything else uses v_bottom. The spread is the
// largest minus the smallest of the first three; positions 812, 815 and 820 spread by 8 pixels.
std::string spread_text(const chart_analysis& a) {
    if (a.code != tovelandrix::UTL_LIB_ADJUST_ERR_DIFFER || a.probes.size() < 3) return {};
    const bool top = a.probes.back().group == tovelandrix::host::probe_group::v_top;
    const unsigned short* v = top ? a.edge_info.v_top : a.edge_info.v_bottom;
    const int hi = *std::max_element(v, v + 3);
    const int lo = *std::min_element(v, v + 3);
    return "positions " + std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) +
           " spread by " + std::to_string(hi - lo) + " pixels (" +
           std::to_string(tovelandrix::host::dp_spread_limit_px) + " at most)";
}

// The reason comes from the first source that has one: empty on success, then the failed probe
// with its window and scanner code, then the spread of a differing group, then a fallback
// sentence.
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

// Sections come in a fixed order: head, paper, placement, an optional turn note, check lines,
// warnings, the positions table, then one of four value outcomes.
void print_engine_report(std::ostream& out, const engine_analysis& a) {
    out << "Engine chart" << (a.full_chart ? "" : " (reduced set)") << "\n";
    print_analysis_head(out, a);
    out << "  Paper       " << paper_of(a) << "\n";
    out << "  Placement   " << placement_text(a.placement) << "\n";
    // The turn note appears only for a set-direction failure on a scan not already turned with
    // --rotate.
    if (a.code == tovelandrix::UTL_LIB_ADJUST_ERR_SET_DIR && a.placement.rotate_deg == 0) {
        out << "  Turned?     the set-direction mark is not where a sheet laid as the machine feeds it has it:\n"
               "              if the sheet lies turned by 180 degrees, --rotate 180 analyses it anyway\n";
    }
    for (const std::string& line : check_lines(a)) out << line << "\n";
    for (const std::string& warning : a.warnings) out << "  Warning     " << warning << "\n";
    out << "\n";
    out << "Edge positions (pixels)\n";
    const measured_positions m = measured_positions_of(a);
    out << positions_line("v_top", a.edge_info.v_top, m.v_top, 6) << "\n";
    out << positions_line("v_bottom", a.edge_info.v_bottom, m.v_bottom, 6) << "\n";
    out << positions_line("h_front", a.edge_info.h_front, m.h_front, 5) << "\n";
    out << positions_line("h_rear", a.edge_info.h_rear, m.h_rear, 5) << "\n";
    if (!a.full_chart) out << "  (reduced set: only v_top[0..2], h_front[0] and h_rear[0] are probed)\n";
    out << "  (-: not measured)\n";
    // A usable result is printed with its entry instructions. A withheld result is printed under a
    // heading saying not to enter it. Otherwise the message tells a refusal apart from a failed
    // analysis.
    if (a.result) {
        out << "\nAdjustment values\n";
        if (!a.full_chart) {
            out << "  (from the reduced set: only main_scale, timing and center are determined;\n"
                   "   sub_scale, angle and margin need the full chart)\n";
        }
        for (const std::string& line : engine_value_lines(*a.result, a.full_chart)) out << line << "\n";
        out << "\n  Enter the whole number (0.1 % or 0.1 mm) in the machine's adjustment item of the same name.\n"
               "  Signs: a scale is + when the chart is shorter than nominal; timing + when its top edge lies\n"
               "  nearer the leading edge (printed early); center + when it lies toward the rear side;\n"
               "  margin[0..3] (rear, top, front, bottom) against the nominal 10 mm; angle over 375 mm.\n";
    } else if (a.withheld_result) {
        out << "\nAdjustment values: NOT TO BE ENTERED (see the warning above)\n";
        for (const std::string& line : engine_value_lines(*a.withheld_result, a.full_chart)) out << line << "\n";
    } else if (a.verdict == numbers_verdict::refused) {
        out << "\nNo adjustment values: a position does not fit one rigid print (see Refused above).\n";
    } else {
        out << "\nNo adjustment values: the analysis did not succeed.\n";
    }
}

// Prints the shared paper and step sizes, then the same block for the reference and for the
// target, then one of four value outcomes as in the engine report. steps_given only decides
// whether the note about default step sizes is printed.
void print_dp_report(std::ostream& out, const dp_pair_analysis& pair, bool steps_given) {
    const tovelandrix::host::onestep_sizes& steps = pair.steps;
    const chart_analysis& reference = pair.reference;
    const chart_analysis& target = pair.target;
    const std::optional<tovelandrix::_utl_lib_adjust_dp_result>& result = pair.result;
    out << "DP charts on " << paper_text(reference.edge_info.destination) << ", destination "
        << reference.edge_info.destination << "\n";
    out << "  One step    sub_scale " << steps.sub_scale_step << " x 0.00001 %, timing " << steps.timing_step
        << " x 0.00001 mm, center " << steps.center_step << " x 0.00001 mm\n";
    if (!steps_given) {
        out << "              (the default one-step sizes: --steps was not given; give the step sizes\n"
               "              of the machine's DP adjustment items if they differ)\n";
    }
    // The loop runs over pointers so that comparing a with &reference chooses the heading.
    for (const chart_analysis* a : {&reference, &target}) {
        out << "\n" << (a == &reference ? "Reference" : "Target") << "\n";
        print_analysis_head(out, *a);
        // Always the machine's frame: the line states the resolution read.
        out << "  Placement   " << placement_text(a->placement) << "\n";
        for (const std::string& line : check_lines(*a)) out << line << "\n";
        for (const std::string& warning : dp_place_warnings(*a, steps)) out << "  Warning     " << warning << "\n";
        const measured_positions m = measured_positions_of(*a);
        // A DP chart has three top and bottom positions and one rear and front position, hence the
        // shorter rows.
        out << positions_line("v_top", a->edge_info.v_top, m.v_top, 3) << "\n";
        out << positions_line("v_bottom", a->edge_info.v_bottom, m.v_bottom, 3) << "\n";
        out << positions_line("h_rear", a->edge_info.h_rear, m.h_rear, 1) << "\n";
        out << positions_line("h_front", a->edge_info.h_front, m.h_front, 1) << "\n";
        // The "-" legend is shown only for a chart that did not succeed.
        if (a->code != tovelandrix::UTL_LIB_ADJUST_OK) out << "  (-: not measured)\n";
    }
    if (result) {
        out << "\nDP adjustment values (steps, and what they come to)\n";
        for (const std::string& line : dp_steps_lines(*result, steps)) out << "  " << line << "\n";
        out << "\n  Enter the steps in the DP's adjustment items of the same name. They move the target\n"
               "  (read through the DP) onto the reference: sub_scale + when the target is shorter than the\n"
               "  reference; timing + when its top lies later along the feed; center + when it lies toward\n"
               "  the front side.\n";
    } else if (pair.withheld_result) {
        // The pair's warnings are listed as the reasons, ahead of the withheld step lines.
        out << "\nDP adjustment values: NOT TO BE ENTERED\n";
        for (const std::string& warning : pair.warnings) out << "  Because     " << warning << "\n";
        for (const std::string& line : dp_steps_lines(*pair.withheld_result, steps)) out << "  " << line << "\n";
    } else if (pair.verdict == numbers_verdict::refused) {
        out << "\nNo DP adjustment values: a position does not fit one rigid print (see Refused above).\n";
    } else {
        out << "\nNo DP adjustment values: an analysis did not succeed.\n";
    }
}

}  // namespace timing_adjust
