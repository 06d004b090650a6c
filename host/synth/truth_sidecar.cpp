/*
 * Builds the JSON truth of synthesized charts. chart_truth_of makes the scene and measures the
 * true edge of every probe window with window_truths. From those truths it derives the outcomes
 * the library should give in its full and reduced engine analyses and its DP analysis. It returns
 * the outcomes together with one JSON object holding the parameters, the image size, the windows
 * and the same outcomes. dp_pair_truth_of does this for a reference and a target DP chart on one
 * paper, and adds the expected adjustment only when both analyses return UTL_LIB_ADJUST_OK.
 * truth_sidecar and dp_pair_sidecar return just the JSON.
 */
#include "truth_sidecar.h"

#include <cmath>

#include "library_codes.h"
#include "paper_format.h"
#include "record_json.h"
#include "scan_defects.h"
#include "scene.h"

namespace tovelandrix::host {
namespace {

// Truth files name an undocumented code "unknown".
const char* truth_code_name(unsigned int code) {
    // documented_code_name gives nullptr for any code outside its list.
    const char* name = documented_code_name(code);
    return name != nullptr ? name : "unknown";
}

nlohmann::json outcome_json(const chart_outcome& o) {
    return {{"code", o.code},
            {"code_name", truth_code_name(o.code)},
            {"edge_info", edge_info_json<nlohmann::json>(o.edge_info)},
            {"trace", trace_texts(o.trace)}};
}

nlohmann::json engine_outcome_json(const engine_outcome& o) {
    nlohmann::json j = outcome_json(o);
    // An outcome with no engine result gets no "result" key at all, rather than a null.
    if (o.result) j["result"] = engine_result_json<nlohmann::json>(*o.result);
    return j;
}

nlohmann::json window_json(const window_truth& t) {
    const probe_window& w = t.window;
    nlohmann::json j{{"table", table_name(w.table)},
                     {"row", w.row},
                     {"entry", w.entry},
                     {"probe", w.group == probe_group::set_direction ? "set-direction" : probe_group_name(w.group)},
                     {"field", w.field.empty() ? nlohmann::json(nullptr) : nlohmann::json(w.field)},
                     {"window", {w.pixels.x, w.pixels.y, w.pixels.width, w.pixels.height}},
                     {"edge_dir", w.edge_dir},
                     {"threshold", w.threshold},
                     {"confirm", w.confirm}};
    // A window with a found edge gets all six edge fields. Otherwise only edge_px is written, as
    // null, and the other edge keys are absent.
    if (t.found) {
        j["edge_px"] = t.edge_px;
        // floor rounds toward negative infinity, so 412.6 gives 412.
        j["edge_floor"] = static_cast<long long>(std::floor(t.edge_px));
        j["position_tenths"] = truth_tenths(t.edge_px);
        j["feature"] = t.feature;
        j["near_run_px"] = t.near_run_px;
        j["far_run_px"] = t.far_run_px;
    } else {
        j["edge_px"] = nullptr;
    }
    return j;
}

}  // namespace

chart_truth chart_truth_of(const chart_params& params) {
    const scene sc = make_scene(params);
    const paper_format& f = format_of(params.paper);
    // One truth per probe window; every expected outcome below is computed from these same truths.
    const std::vector<window_truth> truths = window_truths(sc, all_probe_windows());
    nlohmann::json windows = nlohmann::json::array();
    for (const window_truth& t : truths) windows.push_back(window_json(t));
    chart_truth out;
    // The second argument 1 gives the outcome stored under full_chart, and 0 the one stored under
    // reduced.
    out.expected.engine_full_chart = expected_engine(truths, 1);
    out.expected.engine_reduced = expected_engine(truths, 0);
    // The DP outcome uses the paper's destination value, as the DP analysis reads its probe row
    // from it.
    out.expected.dp = expected_dp_analysis(truths, f.destination);
    nlohmann::json j = params_json(params);
    // The image size comes from the scene, and the dpi is always written as 600.
    j["image"] = {{"width", sc.width}, {"height", sc.height}, {"dpi", 600}};
    j["windows"] = windows;
    j["expected"] = {{"engine",
                      {{"full_chart", engine_outcome_json(out.expected.engine_full_chart)},
                       {"reduced", engine_outcome_json(out.expected.engine_reduced)}}},
                     {"dp", outcome_json(out.expected.dp)}};
    out.json = std::move(j);
    return out;
}

nlohmann::json params_json(const chart_params& params) {
    const paper_format& f = format_of(params.paper);
    const misalignment& m = params.mis;
    const scan_model& s = params.scan;
    nlohmann::json j = {{"chart", chart_kind_name(params.kind)},
            {"paper", f.name},
            {"destination", f.destination},
            {"paper_mm", {f.width_mm, f.length_mm}},
            {"misalignment",
             {{"du_mm", m.du_mm},
              {"dv_mm", m.dv_mm},
              {"main_scale_pct", m.main_scale_pct},
              {"sub_scale_pct", m.sub_scale_pct},
              {"skew_mrad", m.skew_mrad}}},
            {"scan",
             {{"blur_sigma_px", s.blur_sigma_px},
              {"noise_sigma", s.noise_sigma},
              {"toner", s.toner},
              {"paper_level", s.paper_level},
              {"background", s.background},
              {"seed", s.seed},
              {"turned_180", s.turned_180}}}};
    // Only a scan with defects says so: the truth of every other stays as
    // it always was.
    nlohmann::json defects = defects_json(params);
    // defects_json gives null for a scan without defects; the key is then left out.
    if (!defects.is_null()) j["defects"] = std::move(defects);
    return j;
}

nlohmann::json truth_sidecar(const chart_params& params) { return chart_truth_of(params).json; }

nlohmann::json dp_pair_sidecar(const chart_params& reference, const chart_params& target, const onestep_sizes& steps) {
    return dp_pair_truth_of(reference, target, steps).json;
}

// Both charts are checked for kind and paper before either scene is built.
dp_pair_truth dp_pair_truth_of(const chart_params& reference, const chart_params& target, const onestep_sizes& steps) {
    if (reference.kind != chart_kind::dp || target.kind != chart_kind::dp) {
        throw invalid_chart_error("a DP pair needs two DP charts");
    }
    if (reference.paper != target.paper) {
        throw invalid_chart_error("the DP reference and target must be on the same paper");
    }
    // Each call validates its own parameters and may throw invalid_chart_error.
    chart_truth ref = chart_truth_of(reference);
    chart_truth tgt = chart_truth_of(target);
    dp_pair_truth out;
    // The outcomes are moved out of expected while ref.json and tgt.json stay intact to be moved
    // below.
    out.expected.reference = std::move(ref.expected.dp);
    out.expected.target = std::move(tgt.expected.dp);
    out.expected.steps = steps;
    const chart_outcome& r = out.expected.reference;
    const chart_outcome& t = out.expected.target;
    nlohmann::json expected{{"reference_code", r.code},
                            {"reference_code_name", truth_code_name(r.code)},
                            {"target_code", t.code},
                            {"target_code_name", truth_code_name(t.code)}};
    // If either code is not 0, out.expected.result stays unset and the JSON has no "result" key.
    if (r.code == UTL_LIB_ADJUST_OK && t.code == UTL_LIB_ADJUST_OK) {
        out.expected.result = expected_dp_adjust(r.edge_info, t.edge_info, steps);
        expected["result"] = dp_result_json<nlohmann::json>(*out.expected.result);
    }
    // The steps are written with the sidecars so that the pair's JSON records every input of the
    // adjustment.
    out.json = {{"reference", std::move(ref.json)},
                {"target", std::move(tgt.json)},
                {"steps",
                 {{"sub_scale_step", steps.sub_scale_step},
                  {"timing_step", steps.timing_step},
                  {"center_step", steps.center_step}}},
                {"expected", expected}};
    return out;
}

}  // namespace tovelandrix::host
