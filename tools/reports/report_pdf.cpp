/*
 * Builds the PDF analysis report of an engine chart or of a DP pair and writes it through
 * write_analysis_report_loaded. Each writer first checks an optional truth file against every
 * chart analysed. It then fills an analysis_report with summary sections (scan facts, result code,
 * edge positions, spreads, the rigid-print check, adjustment values and a Made stamp), one
 * overview picture per chart, and one page per window. A window page reads the window's pixels
 * again, from the scan directly or through the sheet mapping, averages across the window into a
 * profile, and locates the edge there to show the levels and the confirmation run. Truth edges are
 * matched from the truth file's windows list, and overlay errors become usage_failure.
 */
#include "report_pdf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "analysis_overlay.h"
#include "analysis_report.h"
#include "file_name_text.h"
#include "output_file.h"
#include "cli_failure.h"
#include "code_text.h"
#include "edge_finder.h"
#include "loaded_overlay.h"
#include "mapped_window.h"
#include "report_text.h"
#include "vocabulary.h"

#ifndef TIMING_ADJUST_VERSION
#error "TIMING_ADJUST_VERSION must name the project version"
#endif

namespace timing_adjust {
namespace {

using nlohmann::json;
using tovelandrix::host::analysis_report;
using tovelandrix::host::overlay_window_state;
using tovelandrix::host::probe_table;
using tovelandrix::host::probe_window;
using tovelandrix::host::report_section;
using tovelandrix::host::report_window;

// The spread the library allows within a group of three positions.
constexpr int spread_limit = 35;

// Formats v with a fixed number of decimals, e.g. fixed(5.08, 1) gives "5.1".
std::string fixed(double v, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    return text;
}

// What the first bytes say the file is.
std::string file_format(const std::string& path) {
    // At most 8 bytes are read. gcount sizes the string, so a short or unreadable file compares
    // only what arrived and falls through to "unknown format".
    std::ifstream in(path, std::ios::binary);
    char head[8] = {};
    in.read(head, sizeof head);
    const std::string h(head, static_cast<std::size_t>(in.gcount()));
    if (h.rfind("\x89PNG", 0) == 0) return "PNG";
    // The second TIFF signature holds a NUL, so it is built with an explicit length of 4; a plain
    // literal would stop at the NUL.
    if (h.rfind("II*", 0) == 0 || h.rfind(std::string("MM\0*", 4), 0) == 0) return "TIFF";
    if (h.rfind("P5", 0) == 0) return "binary PGM";
    if (h.rfind("\xFF\xD8\xFF", 0) == 0) return "JPEG";
    if (h.rfind("%PDF", 0) == 0) return "PDF";
    return "unknown format";
}

// Decimal megabytes from 1,000,000 bytes up: 12345678 gives "12.3 MB (12345678 bytes)".
std::string byte_size(std::uintmax_t bytes) {
    if (bytes >= 1000000) return fixed(static_cast<double>(bytes) / 1e6, 1) + " MB (" + std::to_string(bytes) + " bytes)";
    return std::to_string(bytes) + " bytes";
}

// The first line is the path; a failing file_size is taken to mean that the image was rendered in
// memory, and the lines on format and resolution are then skipped.
std::vector<std::string> scan_lines(const chart_analysis& a, const report_context& c) {
    std::vector<std::string> lines{a.scan_path};
    std::string pixels = std::to_string(a.image->width()) + " x " + std::to_string(a.image->height()) + " pixels";
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(a.scan_path, ec);
    if (ec) {
        lines.push_back(pixels + "; no file (rendered in memory)");
        return lines;
    }
    const std::string format = file_format(a.scan_path);
    lines.push_back(pixels + ", " + format + ", " + byte_size(size));
    // The resolution lines are tried in order: a placement that was found or a non-identity
    // mapping, then --assume-600dpi, then a --dpi option, then a PGM, which states no resolution,
    // then the general case.
    if (a.placement.sheet_found || !a.placement.where.is_identity()) {
        lines.push_back("Placement: " + placement_text(a.placement));
    } else if (c.assume_600dpi) {
        lines.push_back("Resolution: taken as 600 dpi whatever the file states (--assume-600dpi)");
    } else if (std::string(a.placement.dpi_source) == "option") {
        lines.push_back("Resolution: taken as 600 dpi whatever the file states (--dpi 600)");
    } else if (format == "binary PGM") {
        lines.push_back("Resolution: 600 dpi (the format states none)");
    } else {
        lines.push_back("Resolution: 600 dpi (the file states 600 dpi, or none)");
    }
    // Tells whether the image reads pixels from the file window by window or holds them decoded in
    // memory.
    lines.push_back(a.image->reads_from_file() ? "Pixels read from the file window by window"
                                               : "Pixels decoded into memory");
    return lines;
}

std::vector<std::string> position_lines(const chart_analysis& a) {
    // The engine table has 6 positions in each v group and 5 in each h group; the DP table has 3
    // and 1.
    const bool engine = a.table == probe_table::engine;
    const measured_positions m = measured_positions_of(a);
    return {measured_positions_text("v_top", a.edge_info.v_top, m.v_top, engine ? 6 : 3),
            measured_positions_text("v_bottom", a.edge_info.v_bottom, m.v_bottom, engine ? 6 : 3),
            measured_positions_text("h_front", a.edge_info.h_front, m.h_front, engine ? 5 : 1),
            measured_positions_text("h_rear", a.edge_info.h_rear, m.h_rear, engine ? 5 : 1)};
}

// v must point to at least three values. The spread is the largest minus the smallest: 100, 120,
// 140 give 40, which is over 35 and marked REFUSED.
std::string group_spread(const unsigned short* v) {
    const int hi = *std::max_element(v, v + 3);
    const int lo = *std::min_element(v, v + 3);
    const int spread = hi - lo;
    return std::to_string(v[0]) + ", " + std::to_string(v[1]) + ", " + std::to_string(v[2]) + ": spread " +
           std::to_string(spread) + " of " + std::to_string(spread_limit) +
           (spread <= spread_limit ? " pixels, within" : " pixels, REFUSED");
}

std::string now_utc() {
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    // gmtime_r writes into the caller's tm, so no static buffer is shared.
    gmtime_r(&t, &tm);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S UTC", &tm);
    return text;
}

// Sections in order: scan, result, a failure section with its hints when the code is not OK, then
// edge positions.
std::vector<report_section> chart_sections(const chart_analysis& a, const std::string& name,
                                           const report_context& c) {
    std::vector<report_section> out;
    out.push_back({name + " scan", scan_lines(a, c)});
    out.push_back({name + " result",
                   {"Paper: " + paper_of(a),
                    "Code " + std::to_string(a.code) + " " + library_code_name(a.code) + ": " +
                        library_code_meaning(a.code)}});
    // The failure section and its hints are added only for a code other than UTL_LIB_ADJUST_OK.
    if (a.code != tovelandrix::UTL_LIB_ADJUST_OK) {
        report_section failure{name + ": what failed", {failure_text(a)}, false, true};
        for (const std::string& line : failure_hints(a)) failure.lines.push_back(line);
        out.push_back(failure);
    }
    out.push_back({name + " edge positions (pixels)", position_lines(a), true});
    return out;
}

report_section made_section(const report_context& c) {
    // The stamp is the UTC time of writing and the project version set at build time; the truth
    // path follows when a truth file was given.
    report_section s{"Made", {now_utc() + " by timing-adjust " + std::string(TIMING_ADJUST_VERSION)}};
    if (c.truth != nullptr) s.lines.push_back("True edges from " + c.truth_path);
    return s;
}

// The true edge of a window from the sidecar's list of windows.
std::optional<double> true_edge(const json* windows, probe_table table, int row, int entry) {
    // With no windows array there can be no match. Otherwise the first entry with the same table
    // name, row and entry and a numeric edge_px gives the edge; a matching entry without a numeric
    // edge is skipped and the search goes on.
    if (windows == nullptr || !windows->is_array()) return std::nullopt;
    const std::string t = tovelandrix::host::table_name(table);
    // Whatever the file holds, an entry of another shape is no match.
    const auto is = [](const json& w, const char* key, const json& value) {
        // find, used instead of at or operator[], means that a missing key or a value of another
        // type simply fails to match instead of throwing.
        const auto it = w.find(key);
        return it != w.end() && *it == value;
    };
    for (const json& w : *windows) {
        if (!w.is_object() || !is(w, "table", t) || !is(w, "row", row) || !is(w, "entry", entry)) continue;
        const auto edge = w.find("edge_px");
        if (edge != w.end() && edge->is_number()) return edge->get<double>();
    }
    return std::nullopt;
}

// Refuses a truth file that does not describe the analysed scan: another
// paper, another kind of chart, or true edges far from the ones found (a
// scan of another chart, or of one placed otherwise).
void check_truth_describes(const chart_analysis& a, const json& truth, const std::string& path) {
    constexpr double most_mm = 5.0;
    const auto destination = truth.find("destination");
    // An engine chart that failed on its destination has no trusted destination, so the paper
    // comparison is skipped for it.
    const bool paper_known =
        !(a.table == probe_table::engine && a.code == tovelandrix::UTL_LIB_ADJUST_ERR_DESTINATION);
    if (paper_known && destination != truth.end() && destination->is_number_unsigned() &&
        destination->get<unsigned>() != a.edge_info.destination) {
        throw usage_failure(tovelandrix::host::file_name_text(path) + ": the truth of a chart on " + paper_text(destination->get<unsigned>()) +
                            ", not of this scan (" + paper_text(a.edge_info.destination) + ")");
    }
    const auto chart = truth.find("chart");
    const std::string kind = a.table == probe_table::engine ? "engine" : "dp";
    // A chart key that is missing or is not a string is not checked.
    if (chart != truth.end() && chart->is_string() && *chart != kind) {
        throw usage_failure(tovelandrix::host::file_name_text(path) + ": the truth of a " + chart->get<std::string>() + " chart, not of this " +
                            word_of(a.table == probe_table::engine ? tovelandrix::host::chart_kind::engine
                                                                   : tovelandrix::host::chart_kind::dp)
                                .title +
                            " chart");
    }
    // The truth is const, and operator[] on a const json needs the key to exist; contains guards
    // that.
    const json* windows = truth.contains("windows") ? &truth["windows"] : nullptr;
    std::vector<double> distances;
    for (const probe_record& p : a.probes) {
        const std::optional<unsigned> found = found_position(p);
        // Probes without a found position and probes with a negative entry have no window to
        // compare and add no distance.
        if (!found || p.entry < 0) continue;
        const std::optional<double> edge = true_edge(windows, a.table, probe_row(a, p), p.entry);
        // found is in tenths of a pixel, so it is divided by 10 before it is compared with
        // edge_px.
        if (edge) distances.push_back(std::abs(*found / 10.0 - *edge));
    }
    if (distances.empty()) return;
    std::sort(distances.begin(), distances.end());
    const std::size_t n = distances.size();
    // For an odd count the median is the middle distance; for an even count it is the mean of the
    // two middle ones: 2, 4, 6, 100 give 5.
    const double median_px = n % 2 == 1 ? distances[n / 2] : (distances[n / 2 - 1] + distances[n / 2]) / 2;
    // Converted at 600 dpi: a median of 120 px is 120 * 25.4 / 600 = 5.08 mm, over the 5 mm limit,
    // so the truth is refused.
    const double median_mm = median_px * 25.4 / 600.0;
    if (median_mm > most_mm) {
        throw usage_failure(tovelandrix::host::file_name_text(path) + ": not the truth of this scan: its edges lie a median " + fixed(median_mm, 1) +
                            " mm from the edges found (" + fixed(most_mm, 0) + " mm at most)");
    }
}

std::string direction_text(unsigned edge_dir) {
    // Directions 0 and 2 are light-to-dark, 1 and 3 dark-to-light; 0 and 1 run along x, 2 and 3
    // along y; anything above 3 is reported as unknown.
    if (edge_dir > 3) return "edge direction " + std::to_string(edge_dir) + " (unknown)";
    const char* kind = (edge_dir == 0 || edge_dir == 2) ? "light-to-dark" : "dark-to-light";
    const char* axis = edge_dir <= 1 ? "x" : "y";
    return std::string(kind) + " edge along " + axis + " (edge direction " + std::to_string(edge_dir) + ")";
}

// The window's own pixels of a scan that is the machine frame, and the mean
// across them as the edge finder sums it; false when none lie in the scan.
bool scan_window_page(const chart_analysis& a, const tovelandrix::host::pixel_rect& win, report_window& w) {
    // The window is clipped to the image in 64-bit arithmetic, so x + width cannot overflow int.
    const std::int64_t x0 = std::max<std::int64_t>(win.x, 0), y0 = std::max<std::int64_t>(win.y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{win.x} + win.width, a.image->width());
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{win.y} + win.height, a.image->height());
    // When nothing overlaps, the page still gets an origin clamped into the image, and false tells
    // the caller to stop.
    if (x0 >= x1 || y0 >= y1) {
        w.x0 = static_cast<int>(std::clamp<std::int64_t>(win.x, 0, a.image->width()));
        w.y0 = static_cast<int>(std::clamp<std::int64_t>(win.y, 0, a.image->height()));
        return false;
    }
    w.x0 = static_cast<int>(x0);
    w.y0 = static_cast<int>(y0);
    w.width = static_cast<int>(x1 - x0);
    w.height = static_cast<int>(y1 - y0);
    if (w.width != win.width || w.height != win.height) {
        w.lines.push_back("only " + std::to_string(w.width) + " x " + std::to_string(w.height) +
                          " pixels of the window lie in the scan");
    }
    // The buffer is sized to the clipped block before read_block fills it row by row, width pixels
    // per row.
    w.pixels.resize(static_cast<std::size_t>(w.width) * static_cast<std::size_t>(w.height));
    a.image->read_block(w.x0, w.y0, w.width, w.height, w.pixels.data());

    // The mean across the window, summed as the edge finder sums it.
    const std::size_t along = static_cast<std::size_t>(w.along_x ? w.width : w.height);
    const std::size_t across = static_cast<std::size_t>(w.along_x ? w.height : w.width);
    w.profile.assign(along, 0.0);
    for (std::size_t i = 0; i < along; ++i) {
        // A 32-bit sum holds 255 times the number of pixels across without overflowing for any
        // window of realistic size.
        std::uint32_t sum = 0;
        for (std::size_t j = 0; j < across; ++j) {
            sum += w.along_x ? w.pixels[j * static_cast<std::size_t>(w.width) + i]
                             : w.pixels[i * static_cast<std::size_t>(w.width) + j];
        }
        w.profile[i] = static_cast<double>(sum) / static_cast<double>(across);
    }
    return true;
}

// A window mapped onto a placed sheet, as the edge finder samples it: one
// sample per machine-frame pixel, taken along the sheet's axes and
// interpolated from the scan; shown in the machine frame, where its edge
// and the true edge are measured. False when no sample lies in the scan.
bool mapped_window_page(const chart_analysis& a, const tovelandrix::host::pixel_rect& win, report_window& w) {
    const tovelandrix::host::mapped_samples samples =
        tovelandrix::host::sample_mapped_window(*a.image, a.placement.where, win, w.along_x);
    // The origin is set from the window first, so a window that maps outside the scan still gets a
    // position for its page.
    w.x0 = win.x;
    w.y0 = win.y;
    if (!samples.inside) return false;
    w.x0 = samples.x0;
    w.y0 = samples.y0;
    w.width = samples.width;
    w.height = samples.height;
    w.lines.push_back("pixels as the edge finder sampled them: one per 600-dpi pixel along the sheet's axes, "
                      "interpolated from the scan's " + std::to_string(static_cast<int>(std::lround(a.placement.dpi))) +
                      "-dpi pixels");
    if (w.width != win.width || w.height != win.height) {
        w.lines.push_back("only " + std::to_string(w.width) + " x " + std::to_string(w.height) +
                          " pixels of the window lie in the scan");
    }
    w.pixels.resize(samples.values.size());
    std::transform(samples.values.begin(), samples.values.end(), w.pixels.begin(), [](double v) {
        // The displayed pixels are rounded and clamped to 0..255, while the profile below is
        // averaged from the unrounded samples.
        return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 255.0)));
    });
    // The mean across the samples, summed as the edge finder sums it.
    const std::size_t along = static_cast<std::size_t>(w.along_x ? w.width : w.height);
    const std::size_t across = static_cast<std::size_t>(w.along_x ? w.height : w.width);
    w.profile.assign(along, 0.0);
    for (std::size_t i = 0; i < along; ++i) {
        double sum = 0;
        for (std::size_t j = 0; j < across; ++j) {
            // Samples are stored row by row over the clipped width, which is along when along_x
            // and across otherwise; the two index forms read the same layout.
            sum += samples.values[w.along_x ? j * along + i : i * across + j];
        }
        w.profile[i] = sum / static_cast<double>(across);
    }
    return true;
}

// The pixels, profile and levels of one window, as the edge finder sees them.
report_window window_page(const chart_analysis& a, const tovelandrix::DVC_SCN_CALIB_POSI_ATTR_& attr,
                          const std::string& title, int row, int entry, const json* truth_windows) {
    const tovelandrix::host::pixel_rect win = tovelandrix::host::window_pixels(attr);
    // The edge direction, the threshold and the confirmation run come from ctl slots 1, 3 and 4 of
    // the window's attributes.
    const unsigned edge_dir = attr.ctl[1];
    const unsigned threshold = attr.ctl[3];
    const unsigned confirm = attr.ctl[4];
    report_window w;
    w.title = title;
    w.along_x = edge_dir <= 1;
    w.threshold = threshold;
    w.truth = true_edge(truth_windows, a.table, row, entry);
    w.lines.push_back("table row " + std::to_string(row) + ", entry " + std::to_string(entry) + "; window x " +
                      std::to_string(win.x) + ", y " + std::to_string(win.y) + ", " + std::to_string(win.width) +
                      " x " + std::to_string(win.height) + " pixels");
    w.lines.push_back(direction_text(edge_dir) + "; threshold " + std::to_string(threshold) + "; confirmation run " +
                      std::to_string(confirm) + " samples");

    // With an unknown direction no pixels are read and the page shows only its text lines, at a
    // clamped origin.
    if (edge_dir > 3) {
        w.x0 = static_cast<int>(std::clamp<std::int64_t>(win.x, 0, a.image->width()));
        w.y0 = static_cast<int>(std::clamp<std::int64_t>(win.y, 0, a.image->height()));
        return w;
    }
    // A non-identity placement means the sheet was placed in the scan, so pixels are sampled
    // through the mapping; otherwise they are read straight from the scan.
    if (!a.placement.where.is_identity()) {
        if (!mapped_window_page(a, win, w)) return w;
    } else if (!scan_window_page(a, win, w)) {
        return w;
    }
    const bool light_to_dark = edge_dir == 0 || edge_dir == 2;
    const tovelandrix::host::profile_edge edge = tovelandrix::host::locate_edge_in_profile(
        w.profile.data(), w.profile.size(), light_to_dark, static_cast<double>(threshold), confirm,
        a.image->bilevel() ? tovelandrix::host::subpixel_method::coverage
                           : tovelandrix::host::subpixel_method::midpoint_crossing);
    // The levels and the run are filled only when the edge was found again in the profile; the run
    // is at least 1 even when confirm is 0.
    if (edge.found) {
        w.dark = edge.dark;
        w.light = edge.light;
        w.confirm_first = static_cast<int>(edge.first_far);
        w.confirm_run = static_cast<int>(std::max(confirm, 1u));
    }
    return w;
}

void add_found_lines(report_window& w, const probe_record& p) {
    // Positions are in tenths: 8117 shows as 811.7 px.
    if (const std::optional<unsigned> position = found_position(p)) {
        w.edge = *position / 10.0;
        w.lines.push_back("position " + tenths_text(static_cast<long>(*position)) + " px (" +
                          std::to_string(*position) + " tenths); code 0: edge found");
        if (w.dark && w.light) {
            w.lines.push_back("dark level " + fixed(*w.dark, 1) + ", light level " + fixed(*w.light, 1) +
                              ", midpoint " + fixed((*w.dark + *w.light) / 2, 1));
        }
    } else {
        // A probe with no found position marks the page failed, and its code is explained with the
        // probe's edge direction.
        w.state = overlay_window_state::failed;
        w.lines.push_back("FAILED, code " + hex_code(p.code) + ": " + scanner_failure_text(p.code, p.edge_dir));
    }
    if (w.truth) {
        std::string line = "true edge " + fixed(*w.truth, 2) + " px";
        // The difference is given only when both the found edge and the true edge are known.
        if (w.edge) line += "; found minus true: " + fixed(*w.edge - *w.truth, 2) + " px";
        w.lines.push_back(line);
    }
}

// Every window of the analysis: the probes in order, then the planned windows
// no probe reached.
std::vector<report_window> window_pages(const chart_analysis& a, const std::string& chart_name, const json* truth) {
    // contains guards operator[] on the const truth object, which would otherwise require the key
    // to be present.
    const json* truth_windows = truth != nullptr && truth->contains("windows") ? &(*truth)["windows"] : nullptr;
    std::vector<report_window> out;
    for (const probe_record& p : a.probes) {
        std::string title = chart_name + group_text(p) + ", entry " + std::to_string(p.entry);
        const int row = probe_row(a, p);
        // A negative row is looked up as row 0 so that probe_windows still gets a valid index; the
        // field name is added to the title only when the entry lies within the row and the probe
        // is not a destination probe.
        const std::vector<probe_window> row_windows = tovelandrix::host::probe_windows(a.table, row >= 0 ? row : 0);
        if (p.entry >= 0 && p.entry < static_cast<int>(row_windows.size()) && !row_windows[p.entry].field.empty() &&
            p.group != tovelandrix::host::probe_group::destination) {
            title += " (" + row_windows[p.entry].field + ")";
        }
        report_window w = window_page(a, p.window, title, row, p.entry, truth_windows);
        add_found_lines(w, p);
        out.push_back(std::move(w));
    }
    // A refused group: its last three windows found their edges, and
    // together they were refused.
    const bool no_failed_probe = a.failed_probe() == nullptr;
    // When the library refused a group and no probe failed, the three most recent windows are
    // taken as that group and marked rejected; the size check keeps end() - 3 within the vector.
    if (a.code == tovelandrix::UTL_LIB_ADJUST_ERR_DIFFER && no_failed_probe && out.size() >= 3) {
        for (auto it = out.end() - 3; it != out.end(); ++it) {
            it->state = overlay_window_state::rejected;
            it->lines.push_back("REFUSED with its group: " + spread_text(a));
        }
    }
    for (const probe_window& pw : a.unprobed_windows()) {
        std::string title = chart_name + tovelandrix::host::probe_group_name(pw.group) + ", entry " + std::to_string(pw.entry);
        if (!pw.field.empty()) title += " (" + pw.field + ")";
        report_window w = window_page(a, pw.attr, title, pw.row, pw.entry, truth_windows);
        w.state = overlay_window_state::not_probed;
        // window_page may have found levels again in the pixels, but a window that was never
        // probed must not show them.
        w.dark.reset();
        w.light.reset();
        w.confirm_first.reset();
        w.lines.push_back("not probed: the analysis stopped before this window");
        out.push_back(std::move(w));
    }
    return out;
}

// The overview page of one chart: the overlay picture.
tovelandrix::host::report_overview overview_of(const chart_analysis& a, const std::string& title,
                                               const std::vector<std::string>& values) {
    // The title carries the scan path as file_name_text renders it, and the scene draws the
    // adjustment values passed in.
    return {title + ": " + tovelandrix::host::file_name_text(a.scan_path), a.image, analysis_scene(a, title, values)};
}

void write_report(const analysis_report& report, tovelandrix::host::output_file& out) {
    try {
        // Writes to the descriptor of the already opened output file; an overlay_error becomes a
        // usage_failure that names that file.
        write_analysis_report_loaded(report, out.fd());
    } catch (const tovelandrix::host::overlay_error& e) {
        throw usage_failure(tovelandrix::host::file_name_text(out.path()) + ": " + e.what());
    }
}

std::vector<std::string> trimmed(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    out.reserve(lines.size());
    // Drops a two-space indent from lines longer than two characters: "  a" becomes "a", while a
    // line of just two spaces stays as it is.
    for (const std::string& l : lines) out.push_back(l.size() > 2 && l.rfind("  ", 0) == 0 ? l.substr(2) : l);
    return out;
}

}  // namespace

json read_truth_file(const std::string& path, probe_table table) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw usage_failure(tovelandrix::host::file_name_text(path) + ": cannot read the truth file");
    // Parsing without exceptions makes malformed JSON come back as discarded, which is then
    // reported as a usage_failure.
    json truth = json::parse(in, nullptr, false);
    if (truth.is_discarded() || !truth.is_object()) throw usage_failure(tovelandrix::host::file_name_text(path) + ": not a JSON truth file");
    // An engine truth needs chart "engine" and a windows list; a DP truth needs reference and
    // target objects, which the DP writer indexes later.
    const bool engine = truth.value("chart", "") == "engine" && truth.contains("windows");
    const bool dp_pair = truth.contains("reference") && truth.contains("target") && truth["reference"].is_object() &&
                         truth["target"].is_object();
    if (table == probe_table::engine && !engine) {
        throw usage_failure(tovelandrix::host::file_name_text(path) + ": not the truth of an engine chart (render engine --truth writes one)");
    }
    if (table == probe_table::dp && !dp_pair) {
        throw usage_failure(tovelandrix::host::file_name_text(path) + ": not the truth of a DP pair (render dp --truth writes one)");
    }
    return truth;
}

void write_engine_report_pdf(const engine_analysis& a, const report_context& c, tovelandrix::host::output_file& out) {
    analysis_report report;
    // The truth is checked before anything is built, so a truth file for another scan stops the
    // report.
    if (c.truth != nullptr) check_truth_describes(a, *c.truth, c.truth_path);
    report.title = std::string("Engine chart analysis") + (a.full_chart ? "" : " (reduced set)");
    // The value lines are computed once and used both in the summary and in the overview picture.
    const std::vector<std::string> values =
        a.result ? engine_value_lines(*a.result, a.full_chart) : std::vector<std::string>{};
    report.summary = chart_sections(a, "Engine chart", c);
    if (!check_lines(a).empty()) report.summary.push_back({"Rigid-print check (600-dpi pixels)", trimmed(check_lines(a)), false, a.check.failed()});
    // Exactly one adjustment section is written: the values, else withheld values under a warning
    // heading, else a refusal, else a general failure.
    if (a.result) {
        report_section s{"Adjustment values (machine unit = in mm or %)", trimmed(values), true};
        if (!a.full_chart) s.lines.push_back("(reduced set: only main_scale, timing and center describe the chart)");
        report.summary.push_back(s);
    } else if (a.withheld_result) {
        report_section s{"Adjustment values: NOT TO BE ENTERED", a.warnings, false, true};
        for (const std::string& line : trimmed(engine_value_lines(*a.withheld_result, a.full_chart))) s.lines.push_back(line);
        report.summary.push_back(s);
    } else if (a.verdict == numbers_verdict::refused) {
        report.summary.push_back({"Adjustment values", {"none: a position does not fit one rigid print (see the check)"}});
    } else {
        report.summary.push_back({"Adjustment values", {"none: the analysis did not succeed"}});
    }
    report.summary.push_back(made_section(c));
    report.overviews.push_back(overview_of(a, "Engine chart", values));
    // Engine window titles get no chart prefix, because there is only one chart.
    report.windows = window_pages(a, "", c.truth);
    write_report(report, out);
}

void write_dp_report_pdf(const dp_pair_analysis& pair, const report_context& c, tovelandrix::host::output_file& out) {
    analysis_report report;
    if (c.truth != nullptr) {
        // Each chart is checked against its own part of the truth, which read_truth_file has
        // required to be an object.
        check_truth_describes(pair.reference, (*c.truth)["reference"], c.truth_path);
        check_truth_describes(pair.target, (*c.truth)["target"], c.truth_path);
    }
    report.title = "DP chart analysis on " + paper_text(pair.reference.edge_info.destination);
    const std::vector<std::string> values = pair.result ? dp_value_lines(*pair.result) : std::vector<std::string>{};
    // The reference is handled first, then the target; the pointer comparison picks the label of
    // each.
    for (const auto* a : {&pair.reference, &pair.target}) {
        for (report_section& s : chart_sections(*a, a == &pair.reference ? "Reference" : "Target", c)) {
            report.summary.push_back(std::move(s));
        }
        report_section spread{std::string(a == &pair.reference ? "Reference" : "Target") +
                                  " spread of each group (35 pixels at most)",
                              {}, true};
        // Both v groups are shown for a success and for a refused spread; for any other code they
        // are not reported as measured.
        if (a->code == tovelandrix::UTL_LIB_ADJUST_OK || a->code == tovelandrix::UTL_LIB_ADJUST_ERR_DIFFER) {
            spread.lines.push_back("v_top     " + group_spread(a->edge_info.v_top));
            spread.lines.push_back("v_bottom  " + group_spread(a->edge_info.v_bottom));
        } else {
            spread.lines.push_back("not measured: the analysis stopped before both groups were probed");
        }
        report.summary.push_back(spread);
        if (!check_lines(*a).empty()) {
            report.summary.push_back({std::string(a == &pair.reference ? "Reference" : "Target") +
                                          " rigid-print check (600-dpi pixels)",
                                      trimmed(check_lines(*a)), false, a->check.failed()});
        }
    }
    const tovelandrix::host::onestep_sizes& s = pair.steps;
    // One step of each value is printed as a decimal with five places, the unit that steps_times
    // converts from.
    report.summary.push_back({"One step",
                              {"sub_scale " + decimal_5(s.sub_scale_step) + " %, timing " +
                               decimal_5(s.timing_step) + " mm, center " + decimal_5(s.center_step) + " mm"}});
    // The same order of choice as in the engine report: the result, the withheld result, a
    // refusal, a failure.
    if (pair.result) {
        report.summary.push_back({"DP adjustment values (steps = in mm or %)", dp_steps_lines(*pair.result, s), true});
    } else if (pair.withheld_result) {
        report_section w{"DP adjustment values: NOT TO BE ENTERED", pair.warnings, false, true};
        for (const std::string& line : dp_steps_lines(*pair.withheld_result, s)) w.lines.push_back(line);
        report.summary.push_back(w);
    } else if (pair.verdict == numbers_verdict::refused) {
        report.summary.push_back({"DP adjustment values", {"none: a position does not fit one rigid print (see the checks)"}});
    } else {
        report.summary.push_back({"DP adjustment values", {"none: an analysis did not succeed"}});
    }
    report.summary.push_back(made_section(c));
    report.overviews.push_back(overview_of(pair.reference, "DP reference chart", values));
    report.overviews.push_back(overview_of(pair.target, "DP target chart", values));
    const json* ref_truth = c.truth != nullptr ? &(*c.truth)["reference"] : nullptr;
    const json* target_truth = c.truth != nullptr ? &(*c.truth)["target"] : nullptr;
    // The reference windows come first and then the target windows, each with its chart prefix and
    // its own part of the truth.
    report.windows = window_pages(pair.reference, "Reference: ", ref_truth);
    for (report_window& w : window_pages(pair.target, "Target: ", target_truth)) report.windows.push_back(std::move(w));
    write_report(report, out);
}

}  // namespace timing_adjust
