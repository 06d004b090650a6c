/*
 * Builds the overlay picture of an analysed chart. analysis_scene turns the analysis into a scene
 * of legend lines and probe windows, and write_analysis_overlay draws that scene over the scan
 * into an output file. Windows that no probe reached come first, then one window per probe record
 * in log order. The spread refusal and the rigid-print check then mark some of those windows as
 * rejected. write_dp_overlays builds and writes one scene for each chart of a DP pair.
 */
#include "analysis_overlay.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>

#include "cli_failure.h"
#include "code_text.h"
#include "file_name_text.h"
#include "loaded_overlay.h"
#include "report_text.h"

namespace timing_adjust {
namespace {

using tovelandrix::host::overlay_window;
using tovelandrix::host::overlay_window_state;

// A probe with a negative entry keeps the window's default group. A found position is in tenths of
// a pixel, so pos_tenths 1234 puts the edge at 123.4 px. Any nonzero code draws the window as
// failed, labelled with the scanner's failure text.
overlay_window window_of(const probe_record& p) {
    const tovelandrix::host::pixel_rect window = probe_pixels(p);
    const std::optional<unsigned> position = found_position(p);
    overlay_window w;
    if (p.entry >= 0) w.group = p.group;
    w.entry = p.entry;
    w.x0 = static_cast<double>(window.x);
    w.y0 = static_cast<double>(window.y);
    w.width = static_cast<double>(window.width);
    w.height = static_cast<double>(window.height);
    w.edge_dir = static_cast<int>(p.edge_dir);
    if (position) {
        w.state = overlay_window_state::found;
        w.edge_px = *position / 10.0;
    } else {
        w.state = overlay_window_state::failed;
        w.label = scanner_failure_text(p.code, p.edge_dir);
    }
    return w;
}

}  // namespace

bool overlay_name_is_png(const std::string& name) {
    std::string extension = std::filesystem::path(name).extension().string();
    // The extension is lowercased so that scan.PNG passes like scan.png. A name with no extension
    // compares as empty and is refused.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".png";
}

tovelandrix::host::overlay_scene analysis_scene(const chart_analysis& a, const std::string& title,
                                                const std::vector<std::string>& extra_lines) {
    tovelandrix::host::overlay_scene scene;
    scene.title = title;
    scene.legend_lines.push_back("Scan:   " + tovelandrix::host::file_name_text(a.scan_path));
    scene.legend_lines.push_back("Paper:  " + paper_of(a));
    scene.legend_lines.push_back("Code:   " + std::to_string(a.code) + " " + library_code_name(a.code));
    scene.legend_lines.push_back(library_code_meaning(a.code));
    for (const std::string& line : extra_lines) scene.legend_lines.push_back(line);

    for (const tovelandrix::host::probe_window& pw : a.unprobed_windows()) {
        overlay_window w;
        w.group = pw.group;
        w.entry = pw.entry;
        w.x0 = pw.pixels.x;
        w.y0 = pw.pixels.y;
        w.width = pw.pixels.width;
        w.height = pw.pixels.height;
        w.edge_dir = pw.edge_dir;
        w.state = overlay_window_state::not_probed;
        scene.windows.push_back(w);
    }
    // Probe windows are appended last, so the spread step below finds the group's last three
    // probes at the end of the list.
    for (const probe_record& p : a.probes) scene.windows.push_back(window_of(p));

    scene.placed = a.placement.where;
    scene.sheet_outline = a.placement.sheet_corners;

    // A spread refusal names no failed probe: the group's last three windows
    // found their edges, and together they were refused.
    const bool no_failed_probe = a.failed_probe() == nullptr;
    if (a.code == tovelandrix::UTL_LIB_ADJUST_ERR_DIFFER && no_failed_probe && scene.windows.size() >= 3) {
        for (auto it = scene.windows.end() - 3; it != scene.windows.end(); ++it) {
            it->state = overlay_window_state::rejected;
        }
        // The refusal text goes on the last window only, so it is drawn once.
        scene.windows.back().label = spread_text(a);
    }
    // The rigid-print check: its summary in the legend, and the window whose
    // position it refused marked as the spread's are.
    for (const std::string& line : check_lines(a)) {
        scene.legend_lines.push_back(line.substr(line.find_first_not_of(' ')));
    }
    for (const tovelandrix::host::probe_fit& refused : a.check.refused) {
        // The search runs from the back so that the latest found window of that entry is the one
        // marked. The break limits it to one window per refused fit, and windows that already
        // failed are left as they are.
        for (auto it = scene.windows.rbegin(); it != scene.windows.rend(); ++it) {
            if (it->entry != refused.entry || it->state != overlay_window_state::found) continue;
            it->state = overlay_window_state::rejected;
            char label[96];
            // snprintf cuts a label longer than the buffer instead of writing past it.
            std::snprintf(label, sizeof label, "refused: %.1f px off where the others put it", refused.departure());
            it->label = label;
            break;
        }
    }
    return scene;
}

void write_analysis_overlay(const chart_analysis& analysis, const tovelandrix::host::overlay_scene& scene,
                            tovelandrix::host::output_file& out) {
    try {
        write_probe_overlay_loaded(*analysis.image, scene, out);
    } catch (const tovelandrix::host::overlay_error& e) {
        // The overlay library's error is rethrown as a usage_failure that carries the same
        // message.
        throw usage_failure(e.what());
    }
}

void write_dp_overlays(const dp_pair_analysis& pair, tovelandrix::host::output_file& reference_out,
                       tovelandrix::host::output_file& target_out) {
    // The pair analysis empties result unless the verdict is enter, so only numbers to be entered
    // reach the legends. Both charts get the same lines.
    const auto values = pair.result ? dp_value_lines(*pair.result) : std::vector<std::string>{};
    write_analysis_overlay(pair.reference, analysis_scene(pair.reference, "DP reference chart", values),
                           reference_out);
    write_analysis_overlay(pair.target, analysis_scene(pair.target, "DP target chart", values), target_out);
}

}  // namespace timing_adjust
