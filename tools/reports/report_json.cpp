#include "report_json.h"

#include <cmath>

#include "code_text.h"
#include "output_schema.h"
#include "record_json.h"

namespace timing_adjust {

using json = nlohmann::ordered_json;

json probe_json(const probe_record& p) {
    const tovelandrix::host::pixel_rect window = probe_pixels(p);
    const std::optional<unsigned> position = found_position(p);
    return {{"entry", p.entry},
            {"group", group_text(p)},
            {"window", {window.x, window.y, window.width, window.height}},
            {"edge_dir", p.edge_dir},
            {"code", p.code},
            {"position_tenths", position ? json(*position) : json(nullptr)}};
}

namespace {

using tovelandrix::host::dp_result_json;
using tovelandrix::host::edge_info_json;
using tovelandrix::host::engine_result_json;

// What was read: the page, when not the first, and what a bilevel scan means
// for the accuracy. Nothing for a gray first page, so those reports stay as
// they were.
void add_scan_details(json& j, const chart_analysis& a) {
    if (a.page != 1) j["page"] = a.page;
    if (a.image != nullptr && a.image->bilevel()) {
        // Half a scan pixel, in 600-dpi pixels.
        j["scan_quality"] = {{"bilevel", true}, {"expected_accuracy_px", 0.5 * 600 / a.placement.dpi}};
    }
}

// To the hundredth: the placement is stated, not measured to the last digit.
// (never -0).
double hundredths(double value) { return std::round(value * 100) / 100 + 0.0; }

json placement_json(const scan_placement& p) {
    return {{"frame", p.sheet_found ? "sheet found" : "machine"},
            {"offset_mm", {hundredths(p.offset_x_mm()), hundredths(p.offset_y_mm())}},
            {"angle_mrad", hundredths(p.angle_mrad())},
            {"dpi", std::lround(p.dpi)},
            {"dpi_source", p.dpi_source},
            {"rotate", p.rotate_deg}};
}

json probes_json(const chart_analysis& a) {
    json probes = json::array();
    for (const probe_record& p : a.probes) probes.push_back(probe_json(p));
    return probes;
}

}  // namespace

json engine_report_json(const engine_analysis& a) {
    json j{{"schema", output_schema_version}, {"command", "engine"}, {"scan", a.scan_path}};
    add_scan_details(j, a);
    j["placement"] = placement_json(a.placement);
    j.update(json{{"code", a.code},
           {"code_name", library_code_name(a.code)},
           {"edge_info", edge_info_json<json>(a.edge_info)}});
    if (a.result) j["result"] = engine_result_json<json>(*a.result);
    j["probes"] = probes_json(a);
    j["trace"] = tovelandrix::host::trace_texts(a.trace);
    return j;
}

json dp_chart_json(const chart_analysis& a) {
    json j{{"scan", a.scan_path}};
    add_scan_details(j, a);
    j["code"] = a.code;
    j["code_name"] = library_code_name(a.code);
    j["edge_info"] = edge_info_json<json>(a.edge_info);
    j["probes"] = probes_json(a);
    return j;
}

json dp_report_json(const std::string& paper, const dp_pair_analysis& pair) {
    const tovelandrix::host::onestep_sizes& steps = pair.steps;
    json j{{"schema", output_schema_version},
           {"command", "dp"},
           {"paper", paper},
           {"steps",
            {{"sub_scale_step", steps.sub_scale_step},
             {"timing_step", steps.timing_step},
             {"center_step", steps.center_step}}},
           {"reference", dp_chart_json(pair.reference)},
           {"target", dp_chart_json(pair.target)}};
    if (pair.result) j["result"] = dp_result_json<json>(*pair.result);
    j["trace"] = tovelandrix::host::trace_texts(pair.trace);
    return j;
}

json engine_error_json(const std::string& scan, int page, const std::string& error) {
    json j{{"schema", output_schema_version}, {"command", "engine"}, {"scan", scan}};
    if (page != 1) j["page"] = page;
    j["error"] = error;
    return j;
}

json dp_error_json(const std::string& reference, const std::string& target, int target_page,
                   const std::string& error) {
    // The files named as the DP report names them.
    json target_file{{"scan", target}};
    if (target_page != 1) target_file["page"] = target_page;
    return {{"schema", output_schema_version},
            {"command", "dp"},
            {"reference", {{"scan", reference}}},
            {"target", target_file},
            {"error", error}};
}

std::string json_text(const nlohmann::ordered_json& document) {
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_line(const nlohmann::ordered_json& document) {
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace timing_adjust
