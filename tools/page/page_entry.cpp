// What the page's worker calls: the engine and the DP analysis of scans put
// into the module's file system, each as the command runs it with --json
// (the scans read windows-only, placed, analysed and reported by the same
// functions), answered as one JSON text:
//   {"exit_status":N,"report":"the command's readable report",
//    "values":["a value to enter", ..],"json":"the JSON text the command prints",
//    "overlay":[{"width":..,"height":..,"sheet":[[x,y],..],"windows":[{"corners":[[x,y],..],"found":true},..]}]}
// (one overlay per scan: each probe window's corners and the sheet found, in
// the file's image pixels, placed as the analysis read them),
// or, for a scan the command would refuse with one line,
//   {"exit_status":N,"error":"timing-adjust: <the line>"}.
// The text stays valid until the next call.
#include <exception>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chart_analysis.h"
#include "cli_failure.h"
#include "dp_paper.h"
#include "paper_format.h"
#include "report_json.h"
#include "report_text.h"
#include "scan_input.h"
#include "step_sizes.h"
#include "vocabulary.h"

namespace timing_adjust {
namespace {

std::string answer;

const char* answered(const nlohmann::ordered_json& document) {
    answer = json_text(document);
    return answer.c_str();
}

const char* failed(const std::exception& e) {
    const failure f = failure_of(e);
    nlohmann::ordered_json out;
    out["exit_status"] = f.outcome().exit_status;
    out["error"] = std::string("timing-adjust: ") + f.outcome().line_prefix + f.message;
    return answered(out);
}

nlohmann::ordered_json point_json(const tovelandrix::host::plane_point& p) { return {p.x, p.y}; }

// Where the analysis read each window of a scan, in the file's image.
nlohmann::ordered_json overlay_json(const chart_analysis& analysis) {
    const tovelandrix::host::placement& where = analysis.placement.where;
    nlohmann::ordered_json out;
    // The file's image, in which the placement puts the machine frame.
    out["width"] = analysis.image != nullptr ? analysis.image->width() : where.image_width;
    out["height"] = analysis.image != nullptr ? analysis.image->height() : where.image_height;
    nlohmann::ordered_json sheet = nlohmann::ordered_json::array();
    for (const auto& corner : analysis.placement.sheet_corners) sheet.push_back(point_json(corner));
    out["sheet"] = sheet;
    nlohmann::ordered_json windows = nlohmann::ordered_json::array();
    for (const probe_record& probe : analysis.probes) {
        const tovelandrix::host::pixel_rect r = probe_pixels(probe);
        const double x0 = r.x, y0 = r.y, x1 = r.x + r.width, y1 = r.y + r.height;
        nlohmann::ordered_json corners = nlohmann::ordered_json::array();
        for (const auto& c : {tovelandrix::host::plane_point{x0, y0}, tovelandrix::host::plane_point{x1, y0},
                              tovelandrix::host::plane_point{x1, y1}, tovelandrix::host::plane_point{x0, y1}}) {
            corners.push_back(point_json(where.image_of_machine(c)));
        }
        windows.push_back({{"corners", corners}, {"found", found_position(probe).has_value()}});
    }
    out["windows"] = windows;
    return out;
}

nlohmann::ordered_json lines_json(const std::vector<std::string>& lines) {
    nlohmann::ordered_json out = nlohmann::ordered_json::array();
    for (const auto& line : lines) out.push_back(line);
    return out;
}

}  // namespace
}  // namespace timing_adjust

extern "C" {

// timing-adjust engine --json [--dpi DPI] [--rotate ROTATE] [--frame machine] SCAN
// (dpi 0: the file's, else the sheet's size).
const char* page_engine(const char* scan, int dpi, int rotate, int machine_frame) {
    using namespace timing_adjust;
    try {
        placement_request request;
        request.machine_frame = machine_frame != 0;
        request.rotate_deg = rotate;
        request.dpi = dpi;
        placed_scan placed = load_engine_scan(scan, request, 1, true);
        const engine_analysis analysis =
            run_engine_analysis(analysed_scan(scan, 1, std::move(placed.image), placed.placement), true, nullptr);
        std::ostringstream report;
        print_engine_report(report, analysis);
        nlohmann::ordered_json out;
        out["exit_status"] = verdict_exit_status(analysis.verdict);
        out["report"] = report.str();
        out["values"] = lines_json(analysis.result ? engine_value_lines(*analysis.result, analysis.full_chart)
                                                   : std::vector<std::string>{});
        out["json"] = json_text(engine_report_json(analysis)) + "\n";
        out["overlay"] = nlohmann::ordered_json::array({overlay_json(analysis)});
        return answered(out);
    } catch (const std::exception& e) {
        return failed(e);
    }
}

// timing-adjust dp --json [--dpi DPI] [--steps STEPS] REFERENCE TARGET
// (steps empty: the command's default).
const char* page_dp(const char* reference, const char* target, int dpi, const char* steps_text) {
    using namespace timing_adjust;
    try {
        const bool steps_given = steps_text != nullptr && steps_text[0] != '\0';
        const tovelandrix::host::onestep_sizes steps =
            parse_step_sizes(steps_given ? std::string(steps_text) : std::string(default_step_sizes));
        constexpr dp_paper_words words{"dp: ", "--paper"};
        analysed_scan scans[2];
        const char* paths[2] = {reference, target};
        for (int i = 0; i < 2; ++i) {
            placed_scan placed = load_dp_scan(paths[i], dpi, 1, true);
            scans[i] = {paths[i], 1, std::move(placed.image), placed.placement};
        }
        const tovelandrix::host::paper paper =
            dp_scan_paper(std::nullopt, scans[0].scan_path, *scans[0].image, scans[0].placement.dpi, words);
        check_same_paper(scans[0].scan_path, paper, scans[1].scan_path,
                         dp_scan_paper(std::nullopt, scans[1].scan_path, *scans[1].image, scans[1].placement.dpi,
                                       words),
                         words);
        const dp_pair_analysis pair = run_dp_pair(std::move(scans[0]), std::move(scans[1]),
                                                  tovelandrix::host::format_of(paper).destination, steps, nullptr);
        std::ostringstream report;
        print_dp_report(report, pair, steps_given);
        nlohmann::ordered_json out;
        out["exit_status"] = verdict_exit_status(pair.verdict);
        out["report"] = report.str();
        out["values"] = lines_json(pair.result ? dp_value_lines(*pair.result) : std::vector<std::string>{});
        out["json"] = json_text(dp_report_json(name_of(paper), pair)) + "\n";
        out["overlay"] = nlohmann::ordered_json::array({overlay_json(pair.reference), overlay_json(pair.target)});
        return answered(out);
    } catch (const std::exception& e) {
        return failed(e);
    }
}

}  // extern "C"
