/*
 * Builds the nlohmann ordered_json documents that --json prints, and serialises them. ordered_json
 * keeps keys in insertion order, so the order of the assignments in each builder is the order of
 * the printed keys. The engine report and each DP chart share the helpers for scan details,
 * placement, the rigid-print check, measured edge info and probes. The DP report nests a reference
 * and a target chart object and adds its values converted from steps. The error builders give the
 * short objects that stand for unreadable scans in a batch. json_text and json_line dump a
 * document with invalid UTF-8 replaced.
 */
#include "report_json.h"

#include <cmath>

#include "code_text.h"
#include "dp_sheet_place.h"
#include "output_schema.h"
#include "paper_format.h"
#include "record_json.h"
#include "vocabulary.h"

namespace timing_adjust {

using json = nlohmann::ordered_json;

// The window is printed as a four-number array [x, y, width, height]; position_tenths is null
// whenever found_position has no value for the probe.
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
    // The page key is left out for page 1, so reports of first pages keep their shape.
    if (a.page != 1) j["page"] = a.page;
    // The null check lets an analysis without an image pass. The accuracy is half a scan pixel in
    // 600-dpi pixels: at 300 dpi, 0.5 * 600 / 300 = 1.0.
    if (a.image != nullptr && a.image->bilevel()) {
        // Half a scan pixel, in 600-dpi pixels.
        j["scan_quality"] = {{"bilevel", true}, {"expected_accuracy_px", 0.5 * 600 / a.placement.dpi}};
    }
}

// To the hundredth: the placement is stated, not measured to the last digit.
// (never -0).
double hundredths(double value) { return std::round(value * 100) / 100 + 0.0; }

// dpi is rounded to a whole number (299.6 prints as 300); the offsets and the angle go through
// hundredths.
json placement_json(const scan_placement& p) {
    return {{"frame", p.sheet_found ? "sheet found" : "machine"},
            {"offset_mm", {hundredths(p.offset_x_mm()), hundredths(p.offset_y_mm())}},
            {"angle_mrad", hundredths(p.angle_mrad())},
            {"dpi", std::lround(p.dpi)},
            {"dpi_source", p.dpi_source},
            {"rotate", p.rotate_deg}};
}

// The edge record with null in every place no probe measured.
json measured_edge_info_json(const chart_analysis& a) {
    // Starts from the library's full edge record and then nulls each slot the probes did not
    // measure, so a zero from an unprobed place is not read as a position.
    json j = edge_info_json<json>(a.edge_info);
    const measured_positions m = measured_positions_of(a);
    auto blank = [&j](const char* name, const bool* measured, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            if (!measured[i]) j[name][i] = nullptr;
        }
    };
    // The counts give 6 slots in each v group and 5 in each h group; they must match the sizes of
    // the arrays in measured_positions and in edge_info.
    blank("v_top", m.v_top, 6);
    blank("v_bottom", m.v_bottom, 6);
    blank("h_front", m.h_front, 5);
    blank("h_rear", m.h_rear, 5);
    return j;
}

// The paper a destination names, as --paper names it; null for none.
json paper_name(unsigned int destination) {
    // The first paper_words entry whose format has this destination gives the name; later entries
    // with the same destination are never reached.
    for (const paper_word& w : paper_words) {
        if (tovelandrix::host::format_of(w.paper).destination == destination) return w.name;
    }
    return nullptr;
}

// A count of tenths as the decimal number it is (-811.7).
json tenths(int value) { return value / 10.0; }

// Reads exactly four values, so the caller must pass an array of at least four. Each is a count of
// tenths, e.g. -8117 becomes -811.7.
json tenths_array(const short* values) {
    json a = json::array();
    for (int i = 0; i < 4; ++i) a.push_back(tenths(values[i]));
    return a;
}

// The unit of each engine value, and the values in % and mm.
json engine_units_json() {
    // Every engine value is stored as a whole number of tenths of the unit shown here, which is
    // why tenths() divides by 10.
    return {{"main_scale", "0.1 %"}, {"sub_scale", "0.1 %"}, {"timing", "0.1 mm"},
            {"center", "0.1 mm"},    {"angle", "0.1 mm"},    {"margin", "0.1 mm"}};
}

// When the chart is not full, sub_scale, angle and margin are null, in step with how result_of
// nulls them in the raw result.
json engine_mm_pct_json(const tovelandrix::_utl_lib_adjust_engine_result& r, bool full_chart) {
    return {{"main_scale_pct", tenths(r.main_scale)},
            {"sub_scale_pct", full_chart ? tenths(r.sub_scale) : json(nullptr)},
            {"timing_mm", tenths(r.timing)},
            {"center_mm", tenths(r.center)},
            {"angle_mm", full_chart ? tenths_array(r.angle) : json(nullptr)},
            {"margin_mm", full_chart ? tenths_array(r.margin) : json(nullptr)}};
}

// A number of steps times the step in 0.00001 % or mm.
json steps_times(int steps, unsigned step) { return static_cast<long long>(steps) * step / 100000.0; }

// To the tenth of a pixel.
double tenth_px(double value) { return std::round(value * 10) / 10 + 0.0; }

// The rigid-print check of an analysis; null when it was not made.
json check_json(const chart_analysis& a) {
    using tovelandrix::host::probe_group;
    // The check object is null when the check never ran; otherwise it has a fixed set of keys.
    if (!a.check.ran) return nullptr;
    json largest = json::object();
    const std::size_t checked = a.check.checked();
    // The groups are visited in a fixed order, and that order is the key order of
    // largest_departure_px; a group with no departure prints null.
    for (probe_group g : {probe_group::h_rear, probe_group::v_top, probe_group::h_front, probe_group::v_bottom}) {
        const std::optional<double> d = a.check.largest_departure(g);
        largest[tovelandrix::host::probe_group_name(g)] = d ? json(tenth_px(*d)) : json(nullptr);
    }
    // failed takes precedence over near_limit, and near_limit over passed.
    json j{{"status", a.check.failed() ? "failed" : a.check.near_limit() ? "near_limit" : "passed"},
           {"limit_px", tenth_px(a.check.limit_px)},
           {"near_limit_px", tenth_px(a.check.near_px)},
           {"checked", checked},
           {"unchecked", a.check.fits.size() - checked},
           {"largest_departure_px", largest}};
    // The refused list appears in the object only when the check failed.
    if (a.check.failed()) {
        json refused = json::array();
        for (const tovelandrix::host::probe_fit& w : a.check.refused) {
            refused.push_back({{"field", w.field},
                               {"entry", w.entry},
                               {"group", tovelandrix::host::probe_group_name(w.group)},
                               {"found_px", tenth_px(w.position)},
                               {"expected_px", tenth_px(*w.expected)}});
        }
        j["refused"] = refused;
    }
    json looks = json::array();
    for (const tovelandrix::host::second_look& l : a.second_looks) {
        looks.push_back({{"field", l.field}, {"entry", l.entry}, {"first_px", tenth_px(l.first)}, {"used_px", tenth_px(l.used)}});
    }
    // second_looks is written even when empty, whenever the check ran.
    j["second_looks"] = looks;
    return j;
}

json probes_json(const chart_analysis& a) {
    json probes = json::array();
    for (const probe_record& p : a.probes) probes.push_back(probe_json(p));
    return probes;
}

}  // namespace

// The order of keys: schema, command, scan, the optional page and scan_quality, placement, the
// code group, verdict, check, optional warnings, result or withheld_result, probes, trace.
json engine_report_json(const engine_analysis& a) {
    json j{{"schema", output_schema_version}, {"command", "engine"}, {"scan", a.scan_path}};
    add_scan_details(j, a);
    j["placement"] = placement_json(a.placement);
    // With the destination error, the destination in edge_info is not turned into a paper name,
    // and paper prints null.
    const bool paper_known = a.code != tovelandrix::UTL_LIB_ADJUST_ERR_DESTINATION;
    // update appends these new keys in the order listed, after placement.
    j.update(json{{"code", a.code},
           {"code_name", library_code_name(a.code)},
           {"paper", paper_known ? paper_name(a.edge_info.destination) : json(nullptr)},
           {"reduced", !a.full_chart},
           {"edge_info", measured_edge_info_json(a)}});
    j["verdict"] = verdict_name(a.verdict);
    j["check"] = check_json(a);
    if (!a.warnings.empty()) j["warnings"] = a.warnings;
    // Shared by result and withheld_result, so both are cut down the same way for a reduced chart.
    const auto result_of = [&a](const tovelandrix::_utl_lib_adjust_engine_result& r) {
        json result = engine_result_json<json>(r);
        // The reduced set determines main_scale, timing and center only; the
        // library's numbers for the others come from places it did not probe.
        if (!a.full_chart) {
            result["sub_scale"] = nullptr;
            result["angle"] = nullptr;
            result["margin"] = nullptr;
        }
        return result;
    };
    // result_units and result_mm_pct come with result and never with withheld_result.
    if (a.result) {
        j["result"] = result_of(*a.result);
        j["result_units"] = engine_units_json();
        j["result_mm_pct"] = engine_mm_pct_json(*a.result, a.full_chart);
    }
    if (a.withheld_result) j["withheld_result"] = result_of(*a.withheld_result);
    j["probes"] = probes_json(a);
    j["trace"] = tovelandrix::host::trace_texts(a.trace);
    return j;
}

// A chart object has no schema or command of its own, because it is nested inside dp_report_json.
json dp_chart_json(const chart_analysis& a, const tovelandrix::host::onestep_sizes& steps) {
    json j{{"scan", a.scan_path}};
    add_scan_details(j, a);
    // Always the machine's frame: it states the resolution read.
    j["placement"] = placement_json(a.placement);
    // The warnings depend on the step sizes, which is why the pair's steps are passed in.
    const std::vector<std::string> warnings = dp_place_warnings(a, steps);
    if (!warnings.empty()) j["warnings"] = warnings;
    j["code"] = a.code;
    j["code_name"] = library_code_name(a.code);
    j["check"] = check_json(a);
    j["edge_info"] = measured_edge_info_json(a);
    j["probes"] = probes_json(a);
    return j;
}

// The reference and target objects come from dp_chart_json; the top-level warnings and results
// belong to the pair.
json dp_report_json(const std::string& paper, const dp_pair_analysis& pair) {
    const tovelandrix::host::onestep_sizes& steps = pair.steps;
    json j{{"schema", output_schema_version},
           {"command", "dp"},
           {"paper", paper},
           {"steps",
            {{"sub_scale_step", steps.sub_scale_step},
             {"timing_step", steps.timing_step},
             {"center_step", steps.center_step}}},
           {"reference", dp_chart_json(pair.reference, steps)},
           {"target", dp_chart_json(pair.target, steps)},
           {"verdict", verdict_name(pair.verdict)}};
    if (!pair.warnings.empty()) j["warnings"] = pair.warnings;
    if (pair.withheld_result) j["withheld_result"] = dp_result_json<json>(*pair.withheld_result);
    if (pair.result) {
        const tovelandrix::_utl_lib_adjust_dp_result& r = *pair.result;
        j["result"] = dp_result_json<json>(r);
        j["result_units"] = {{"sub_scale", "step"}, {"timing", "step"}, {"center", "step"}};
        // steps_times multiplies the count of steps by the step size, which is stored in 0.00001
        // units: 3 steps of 250 give 750 / 100000 = 0.0075.
        j["result_mm_pct"] = {{"sub_scale_pct", steps_times(r.sub_scale, steps.sub_scale_step)},
                              {"timing_mm", steps_times(r.timing, steps.timing_step)},
                              {"center_mm", steps_times(r.center, steps.center_step)}};
    }
    j["trace"] = tovelandrix::host::trace_texts(pair.trace);
    return j;
}

// The error line goes into an object shaped like the engine report's head, so batch output keeps a
// shape that can be parsed.
json engine_error_json(const std::string& scan, int page, const std::string& error) {
    json j{{"schema", output_schema_version}, {"command", "engine"}, {"scan", scan}};
    if (page != 1) j["page"] = page;
    j["error"] = error;
    return j;
}

// Only the target can carry a page, and it is left out for page 1.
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
    // Indent 2, ensure_ascii false so UTF-8 passes through, and invalid bytes replaced by U+FFFD
    // instead of making dump throw.
    return document.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string json_line(const nlohmann::ordered_json& document) {
    // Indent -1 gives the compact one-line form; the same replace handler keeps dump from throwing
    // on file names that are not UTF-8.
    return document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace timing_adjust
