// End to end: charts rendered with a known misalignment, analysed through the
// image-backed scanner and the real library, compared with the truth.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "chart_synth.h"
#include "e2e_road.h"
#include "edge_finder.h"
#include "edge_truth.h"
#include "image_writer.h"
#include "expected_results.h"
#include "probe_windows.h"
#include "scene.h"

namespace tovelandrix::host {
namespace {

using namespace e2e;
using nlohmann::json;

// A fixed scan model with the caller's noise seed, so each nominal, physical-sense and
// failure-path render can be repeated from its seed. The sweeps draw their scans from draw_source
// instead.
scan_model realistic(unsigned seed) { return scan_model{1.0, 1.5, 25, 235, 255, seed, false}; }

// Flattens an engine result into 12 ints in a fixed order: main_scale, sub_scale, timing, center,
// the four angles, then the four margins. The json overload below uses the same order, so the two
// vectors compare element by element, and an index such as 2 (timing) names the same field in
// both.
std::vector<int> fields_of(const _utl_lib_adjust_engine_result& r) {
    return {r.main_scale, r.sub_scale, r.timing,    r.center,    r.angle[0],  r.angle[1],
            r.angle[2],   r.angle[3],  r.margin[0], r.margin[1], r.margin[2], r.margin[3]};
}

// Reads the truth's result object in the same 12-field order as the struct overload. Each json
// value is converted to int.
std::vector<int> fields_of(const json& r) {
    std::vector<int> f{r["main_scale"], r["sub_scale"], r["timing"], r["center"]};
    for (int i = 0; i < 4; ++i) f.push_back(r["angle"][i]);
    for (int i = 0; i < 4; ++i) f.push_back(r["margin"][i]);
    return f;
}

// DP results have three fields, sub_scale, timing and center. They are indices 0 to 2 in the
// sweeps' per-field bounds.
std::vector<int> fields_of(const _utl_lib_adjust_dp_result& r) { return {r.sub_scale, r.timing, r.center}; }

// Lays out the 22 edge positions as v_top (6), v_bottom (6), h_front (5) and h_rear (5), then the
// destination as a 23rd entry. The slot numbers used by engine_slot, dp_slot and dp_flip_bounds
// index this same order.
std::vector<int> positions_of(const _utl_lib_adjust_edge_info& i) {
    std::vector<int> p(i.v_top, i.v_top + 6);
    p.insert(p.end(), i.v_bottom, i.v_bottom + 6);
    p.insert(p.end(), i.h_front, i.h_front + 5);
    p.insert(p.end(), i.h_rear, i.h_rear + 5);
    p.push_back(static_cast<int>(i.destination));
    return p;
}

// Reads the truth's edge_info in the same 23-entry order. The array lengths come from the json, so
// a truth with a different count makes the comparison fail rather than be cut short.
std::vector<int> positions_of(const json& j) {
    std::vector<int> p = j["v_top"].get<std::vector<int>>();
    for (const char* g : {"v_bottom", "h_front", "h_rear"}) {
        const std::vector<int> part = j[g].get<std::vector<int>>();
        p.insert(p.end(), part.begin(), part.end());
    }
    p.push_back(j["destination"]);
    return p;
}

// The field of the 22-position array that a table entry fills, -1 for none.
int engine_slot(int e) {
    // Entries 1 to 5 go to h_rear (slots 17 to 21), 6 to 11 to v_top (0 to 5), 12 to 16 to h_front
    // (12 to 16), and 17 to 22 to v_bottom (6 to 11). For example, entry 3 fills slot 19, the
    // third h_rear position, and entry 0 or 23 fills nothing.
    if (e >= 1 && e <= 5) return 17 + e - 1;
    if (e >= 6 && e <= 11) return e - 6;
    if (e >= 12 && e <= 16) return 12 + e - 12;
    if (e >= 17 && e <= 22) return 6 + e - 17;
    return -1;
}

// The DP table fills only eight of the 22 slots: entry 1 the first h_rear (17), entry 2 the first
// h_front (12), entries 3 to 5 the first three v_top (0 to 2), and 6 to 8 the first three v_bottom
// (6 to 8). These are exactly the slots dp_flip_bounds perturbs.
int dp_slot(int e) {
    if (e == 1) return 17;
    if (e == 2) return 12;
    if (e >= 3 && e <= 5) return e - 3;
    if (e >= 6 && e <= 8) return 6 + e - 6;
    return -1;
}

// The record the probes' reports make, built from the scanner's own log.
_utl_lib_adjust_edge_info record_from_reports(const std::vector<image_scanner::probe_record>& records,
                                              const std::vector<probe_window>& windows, bool dp_table,
                                              unsigned int destination) {
    _utl_lib_adjust_edge_info info;
    // Zeroed first, so a slot whose probe failed or matched no window reads 0.
    std::memset(&info, 0, sizeof info);
    unsigned short* slots = info.v_top;  // the 22 positions are contiguous
    for (const image_scanner::probe_record& r : records) {
        // Probes that reported a nonzero code carry no position and are skipped.
        if (r.code != 0) continue;
        for (const probe_window& w : windows) {
            // A report is tied to its table entry by comparing the window attributes byte for
            // byte. Every byte of the attribute struct must therefore match the one the scanner
            // recorded.
            if (std::memcmp(&w.attr, &r.window, sizeof r.window) != 0) continue;
            const int slot = dp_table ? dp_slot(w.entry) : engine_slot(w.entry);
            // The log keeps positions in tenths of a pixel, and integer division drops the tenths,
            // so 1237 becomes 123; the sweeps check this agrees with road.info. If two matching
            // windows map to one slot, the later one wins.
            if (slot >= 0) slots[slot] = static_cast<unsigned short>(r.pos_tenths / 10);
        }
    }
    // The destination comes from the caller, not from any probe.
    info.destination = destination;
    return info;
}

// Gathers one sweep's statistics across its draws: positions located by the independent edge
// finder, how many fell within 0.1 px, the worst error and where it was, and how many result
// fields matched the truth exactly. Callers may loosen the two bounds before measuring, as the
// format sweeps do.
struct accuracy {
    // The bounds a sweep is held to: the largest error of any position, and
    // the share of positions within 0.1 px.
    double max_error = 0.25;
    double min_within_tenth = 0.99;
    int positions = 0;
    int within_tenth = 0;
    // The largest error seen so far and the draw and entry it came from, kept for the report.
    double worst = 0.0;
    std::string worst_where;
    // Counted by the sweeps themselves, not by measure: every result field compared, and those
    // equal to the truth's.
    int fields = 0;
    int exact_fields = 0;

    // Where the scanner puts each window's edge, unrounded, against the truth.
    void measure(const gray_image& image, const std::vector<window_truth>& truths, const std::string& where) {
        // Each window is searched with its own direction, threshold and confirm length, as the
        // scanner searches it. The unrounded position is kept so sub-pixel accuracy can be judged.
        for (const window_truth& t : truths) {
            const probe_window& w = t.window;
            const edge_result r = find_edge_in_window(
                image, window_pixels(w.attr),
                edge_search{static_cast<unsigned>(w.edge_dir), static_cast<unsigned>(w.threshold),
                            static_cast<unsigned>(w.confirm)});
            // A failed search ends only this measure call, since gtest's ASSERT returns from the
            // helper; the draw then goes on to the analysis.
            ASSERT_EQ(r.code, 0u) << where << " entry " << w.entry;
            const double err = std::fabs(r.position - t.edge_px);
            ++positions;
            // An error of exactly 0.1 px counts as within.
            within_tenth += err <= 0.1 ? 1 : 0;
            if (err > worst) {
                worst = err;
                worst_where = where + " entry " + std::to_string(w.entry);
            }
            // Each position is held to max_error on its own. The share of close positions is
            // judged once, in report.
            EXPECT_LE(err, max_error) << where << " entry " << w.entry << ": found " << r.position << ", truth "
                                      << t.edge_px;
        }
    }

    void report(const std::string& name) const {
        std::ostringstream s;
        // std::max(positions, 1) keeps the percentages finite when nothing was measured or no
        // field was compared.
        s << name << ": " << positions << " positions, " << within_tenth << " within 0.1 px ("
          << 100.0 * within_tenth / std::max(positions, 1) << " %), worst " << worst << " px at " << worst_where
          << "; " << exact_fields << " of " << fields << " result fields exact ("
          << 100.0 * exact_fields / std::max(fields, 1) << " %)";
        // The summary goes to stdout and, through RecordProperty, into the test's recorded
        // properties.
        std::cout << s.str() << std::endl;
        ::testing::Test::RecordProperty("accuracy", s.str());
        // The share bound is checked over the whole sweep: with 0.99 and 600 positions, at least
        // 594 must be within 0.1 px. A bound of 0.0 always passes.
        EXPECT_GE(within_tenth, min_within_tenth * positions) << s.str();
    }
};

// Every window keeps its edge with room on both sides: blur and the
// scanner's level estimates on the near side, the confirmation run beyond.
void expect_room(const std::vector<window_truth>& truths, const std::string& where) {
    for (const window_truth& t : truths) {
        // A window whose edge the scene places too near either end cannot be judged fairly, so
        // such a draw stops here rather than counting as a scanner error.
        ASSERT_TRUE(t.found) << where << " entry " << t.window.entry;
        ASSERT_GE(t.near_run_px, 12.0) << where << " entry " << t.window.entry;
        // Beyond the edge there must be the confirm run plus 8 px, for example 18 px for a confirm
        // of 10.
        ASSERT_GE(t.far_run_px, t.window.confirm + 8.0) << where << " entry " << t.window.entry;
    }
}

// The windows' pixel rectangles in table order, used as the regions to paint. Windows that share a
// rectangle give duplicate regions.
std::vector<pixel_rect> regions_of(const std::vector<probe_window>& windows) {
    std::vector<pixel_rect> r;
    for (const probe_window& w : windows) r.push_back(w.pixels);
    return r;
}

// --- Nominal charts ---------------------------------------------------------

struct nominal_case {
    paper p;
    chart_kind kind;
};

class NominalChart : public ::testing::TestWithParam<nominal_case> {};

// Renders a whole chart with no misalignment and requires exact agreement with the truth
// generator's expectations, both positions and result fields.
TEST_P(NominalChart, AnalysisReturnsZeroAndMatchesTheTruthExactly) {
    chart_params params;
    params.kind = GetParam().kind;
    params.paper = GetParam().p;
    params.scan = realistic(3);
    const json truth = make_truth(params);
    const std::shared_ptr<const gray_image> image = render_chart(params);  // the whole scan
    const unsigned destination = format_of(params.paper).destination;
    if (params.kind == chart_kind::engine) {
        // Mode 1 is the full chart and 0 the reduced analysis. Both run on the same rendered image
        // and are checked against their own truth entries.
        for (unsigned char mode : {1, 0}) {
            const json& want = truth["expected"]["engine"][mode == 1 ? "full_chart" : "reduced"];
            const road_result road = run_engine(image, mode);
            // On failure, the first trace line says which library check stopped.
            ASSERT_EQ(road.code, 0u) << (road.trace.empty() ? "" : road.trace[0]);
            EXPECT_EQ(positions_of(road.info), positions_of(want["edge_info"])) << "full_chart " << int(mode);
            ASSERT_TRUE(road.result.has_value());
            EXPECT_EQ(fields_of(*road.result), fields_of(want["result"])) << "full_chart " << int(mode);
        }
    } else {
        const road_result road = run_dp(image, destination);
        ASSERT_EQ(road.code, 0u) << (road.trace.empty() ? "" : road.trace[0]);
        EXPECT_EQ(positions_of(road.info), positions_of(truth["expected"]["dp"]["edge_info"]));
        // The pair truth uses the same parameters on both sides, and the adjust below takes this
        // one scan as both reference and target, so the two sides see identical positions.
        const json pair = make_dp_pair_truth(params, params, onestep_sizes{1000, 4233, 4233});
        const _utl_lib_adjust_dp_result r = run_dp_adjust(road.info, road.info, 1000, 4233, 4233);
        EXPECT_EQ(fields_of(r), (std::vector<int>{pair["expected"]["result"]["sub_scale"],
                                                  pair["expected"]["result"]["timing"],
                                                  pair["expected"]["result"]["center"]}));
    }
}

// Each case is named by the paper format's name, an underscore and the chart kind's name, so all
// four get distinct names.
INSTANTIATE_TEST_SUITE_P(BothPapers, NominalChart,
                         ::testing::Values(nominal_case{paper::a3, chart_kind::engine},
                                           nominal_case{paper::a3, chart_kind::dp},
                                           nominal_case{paper::ledger_11x17, chart_kind::engine},
                                           nominal_case{paper::ledger_11x17, chart_kind::dp}),
                         [](const ::testing::TestParamInfo<nominal_case>& info) {
                             return std::string(format_of(info.param.p).name) + "_" +
                                    chart_kind_name(info.param.kind);
                         });

// --- Scan files -------------------------------------------------------------

// The road through files: the scan written in each format and loaded back
// (the loader checks the stated 600 dpi), the truth written beside it.
TEST(ScanFiles, WrittenScansAnalyseLikeTheRenderedOne) {
    namespace fs = std::filesystem;
    // mkdtemp replaces the trailing XXXXXX in place and creates the folder, so afterwards the
    // string holds the real path.
    std::string pattern = (fs::temp_directory_path() / "synth-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const fs::path dir = pattern;
    chart_params params;
    params.paper = paper::ledger_11x17;
    // A fixed misalignment in the order describe prints it: du 0.7 mm, dv -1.2 mm, main scale 0.2
    // %, sub scale -0.3 %, skew 1.1 mrad.
    params.mis = {0.7, -1.2, 0.2, -0.3, 1.1};
    params.scan = realistic(31);
    const std::shared_ptr<const gray_image> image = render_chart(params);
    const road_result direct = run_engine(image, 1);
    ASSERT_EQ(direct.code, 0u);
    // The truth is written to a file and parsed back, so what is checked is the written json.
    write_json_file(make_truth(params), (dir / "scan.json").string());
    std::ifstream truth_file(dir / "scan.json");
    const json truth = json::parse(truth_file);
    const std::vector<int> want = fields_of(truth["expected"]["engine"]["full_chart"]["result"]);
    const std::vector<int> got = fields_of(*direct.result);
    // The rendered scan is held to the truth within one step per field, since a position near a
    // pixel boundary may round the other way.
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - want[i]), 1) << "field " << i;
    for (const char* name : {"scan.png", "scan.tif", "scan.pgm"}) {
        const std::string path = (dir / name).string();
        // Each format must give back pixels that yield the direct run's positions and fields
        // exactly, a tighter demand than the truth's one step.
        write_image(*image, path, image_format_from_path(path));
        const road_result loaded = run_engine(load_gray_image(path), 1);
        ASSERT_EQ(loaded.code, 0u) << name;
        EXPECT_EQ(positions_of(loaded.info), positions_of(direct.info)) << name;
        EXPECT_EQ(fields_of(*loaded.result), fields_of(*direct.result)) << name;
        fs::remove(path);
    }
    fs::remove_all(dir);
}

// --- Seeded sweep -----------------------------------------------------------

struct draw_source {
    // One generator feeds every draw, and each distribution is built fresh per call, so the order
    // of calls fixes the sequence. Drawing one extra value earlier changes every later draw of the
    // sweep.
    std::mt19937 rng;
    explicit draw_source(unsigned seed) : rng(seed) {}
    // uniform returns values in [lo, hi), and integer returns values in [lo, hi] inclusive.
    double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    scan_model scan() {
        scan_model s;
        s.blur_sigma_px = uniform(0.5, 2.0);
        s.noise_sigma = uniform(0.0, 4.0);
        s.toner = integer(0, 60);
        s.paper_level = integer(180, 255);
        // The backing around the sheet is white here; only the DP sweep redraws it.
        s.background = 255;
        // The render's noise seed is itself drawn, so each draw gets different noise while the
        // sweep stays repeatable.
        s.seed = static_cast<unsigned>(rng());
        return s;
    }
};

std::string describe(const chart_params& p) {
    // The description must fit in 256 bytes; snprintf cuts off anything longer.
    char buf[256];
    std::snprintf(buf, sizeof buf, "du %.3f dv %.3f sm %.3f ss %.3f skew %.3f blur %.2f noise %.2f toner %d paper %d backing %d",
                  p.mis.du_mm, p.mis.dv_mm, p.mis.main_scale_pct, p.mis.sub_scale_pct, p.mis.skew_mrad,
                  p.scan.blur_sigma_px, p.scan.noise_sigma, p.scan.toner, p.scan.paper_level, p.scan.background);
    return buf;
}

// A render is one rigid print: every position the check could judge lies
// within a quarter of its limit of where the others put it.
double largest_departure_seen = 0;
// Requires that the print check ran and had a worst position to judge. That departure is folded
// into a process-wide maximum shared by every caller, and it must stay under a quarter of the
// limit, for example under 0.5 px when limit_px is 2.
void expect_rigid(const print_check& check, const std::string& where) {
    ASSERT_TRUE(check.ran) << where;
    const probe_fit* worst = check.worst();
    ASSERT_NE(worst, nullptr) << where;
    largest_departure_seen = std::max(largest_departure_seen, std::fabs(worst->departure()));
    EXPECT_LT(std::fabs(worst->departure()), check.limit_px / 4) << where << ": " << worst->field;
    // Beyond the quarter bound, the check's own failed and near-limit verdicts must both be false.
    EXPECT_FALSE(check.failed() || check.near_limit()) << where;
}

class EngineSweep : public ::testing::TestWithParam<paper> {};

// Thirty random draws per paper. Each draw renders only the engine windows onto a reused canvas,
// measures every window against the truth, runs the real analysis and adjust, and checks the
// result against both the scanner's reports and the truth.
TEST_P(EngineSweep, PositionsAndResultsFollowTheTruth) {
    constexpr int draws = 30;
    const paper p = GetParam();
    const paper_format& f = format_of(p);
    const std::vector<probe_window> windows = probe_windows(probe_table::engine, static_cast<int>(f.destination));
    const std::vector<pixel_rect> regions = regions_of(windows);
    scan_canvas canvas(f.width_px, f.length_px);
    // A different fixed seed per paper, so the two instantiations draw different charts while each
    // stays repeatable.
    draw_source draw(p == paper::a3 ? 20261212u : 20261213u);
    accuracy acc;
    for (int d = 0; d < draws; ++d) {
        chart_params params;
        params.kind = chart_kind::engine;
        params.paper = p;
        // The misalignment follows describe's order: du and dv within ±3 mm, main and sub scale
        // within ±1 %, and skew within ±3 mrad.
        params.mis = {draw.uniform(-3, 3), draw.uniform(-3, 3), draw.uniform(-1, 1), draw.uniform(-1, 1),
                      draw.uniform(-3, 3)};
        params.scan = draw.scan();
        const std::string where = "draw " + std::to_string(d) + " (" + describe(params) + ")";
        SCOPED_TRACE(where);
        const scene sc = make_scene(params);
        const std::vector<window_truth> truths = window_truths(sc, windows);
        expect_room(truths, where);
        // The image lives only for this loop body, so it is dropped before the canvas is painted
        // again, as scan_canvas requires.
        const std::shared_ptr<const gray_image> image = canvas.paint(sc, params.scan, regions);
        acc.measure(*image, truths, where);

        const road_result road = run_engine(image, 1);
        ASSERT_EQ(road.code, 0u) << (road.trace.empty() ? "" : road.trace[0]);
        expect_rigid(road.check, where);
        // The result is the library's formulas on what the scanner reported.
        const _utl_lib_adjust_edge_info reported =
            record_from_reports(road.records, windows, false, road.info.destination);
        // The scanner's log, mapped through the engine table, must give exactly the positions the
        // analysis handed to the library.
        EXPECT_EQ(positions_of(reported), positions_of(road.info));
        _utl_lib_adjust_engine_result from_reports;
        // Running calc_engine_adjust directly on those positions must reproduce the analysis
        // result, so nothing beyond the reported positions reaches the result.
        utl_lib_adjust_engine_timing().calc_engine_adjust(reported, &from_reports);
        EXPECT_EQ(fields_of(from_reports), fields_of(*road.result));
        // Against the truth: a position near a pixel boundary may round the other way.
        const engine_outcome want = expected_engine(truths, 1);
        // expected_engine computes the result from the truth's exact edges; it must succeed for
        // the draw to be judged.
        ASSERT_EQ(want.code, 0u);
        const std::vector<int> got = fields_of(*road.result), exp = fields_of(*want.result);
        for (std::size_t i = 0; i < got.size(); ++i) {
            // One step of difference per field is allowed. Exact matches are counted for the
            // report.
            EXPECT_LE(std::abs(got[i] - exp[i]), 1) << "field " << i;
            ++acc.fields;
            acc.exact_fields += got[i] == exp[i] ? 1 : 0;
        }
    }
    acc.report(std::string("engine sweep, ") + f.name);
    // The maximum is process-wide, so it also includes departures from any sweep that ran earlier
    // in the same run.
    std::cout << "largest departure from the rigid-print fit so far: " << largest_departure_seen << " px\n";
}

INSTANTIATE_TEST_SUITE_P(BothPapers, EngineSweep, ::testing::Values(paper::a3, paper::ledger_11x17),
                         [](const ::testing::TestParamInfo<paper>& info) { return format_of(info.param).name; });

// The most a one-pixel change of any single position moves each DP field.
std::vector<int> dp_flip_bounds(const _utl_lib_adjust_edge_info& ref, const _utl_lib_adjust_edge_info& tgt,
                                const onestep_sizes& steps) {
    // The baseline is the DP result of the unperturbed positions, with fields in the order
    // sub_scale, timing, center.
    const std::vector<int> base = fields_of(expected_dp_adjust(ref, tgt, steps));
    std::vector<int> bound(3, 0);
    // A value of 0 for which perturbs the reference and 1 the target. Each of the eight DP slots
    // is moved one pixel either way, one at a time, on fresh copies.
    for (int which = 0; which < 2; ++which) {
        for (int slot : {0, 1, 2, 6, 7, 8, 12, 17}) {
            for (int delta : {-1, 1}) {
                _utl_lib_adjust_edge_info r = ref, t = tgt;
                // Takes v_top of the copy being changed and indexes it as the contiguous 22 slots.
                unsigned short* s = (which == 0 ? r : t).v_top;
                s[slot] = static_cast<unsigned short>(s[slot] + delta);
                const std::vector<int> moved = fields_of(expected_dp_adjust(r, t, steps));
                // Each bound is the largest change any single perturbation caused. For example, if
                // one move shifts timing from 23 to 25 and every other move shifts it by at most
                // one, the timing bound is 2. A bound of 0 means that field must match exactly.
                for (int i = 0; i < 3; ++i) bound[i] = std::max(bound[i], std::abs(moved[i] - base[i]));
            }
        }
    }
    return bound;
}

class DpSweep : public ::testing::TestWithParam<paper> {};

// Sixteen draws per paper. Each pairs a target DP chart with the reference dp_reference_of derives
// from it, analyses both, adjusts them together, and checks the result against the reports and
// against the truth within dp_flip_bounds.
TEST_P(DpSweep, PositionsAndResultsFollowTheTruth) {
    constexpr int draws = 16;
    const onestep_sizes steps{1000, 4233, 4233};  // 0.01 %, 0.04233 mm, 0.04233 mm: fine steps
    const paper p = GetParam();
    const paper_format& f = format_of(p);
    // The paper's destination also serves as the row of the DP probe table.
    const int row = static_cast<int>(f.destination);
    const std::vector<probe_window> windows = probe_windows(probe_table::dp, row);
    const std::vector<pixel_rect> regions = regions_of(windows);
    // Two canvases are needed because the reference and target images must be alive at once, and a
    // canvas's image must be dropped before that canvas is painted again.
    scan_canvas ref_canvas(f.width_px, f.length_px), tgt_canvas(f.width_px, f.length_px);
    draw_source draw(p == paper::a3 ? 4242u : 4343u);
    accuracy acc;
    for (int d = 0; d < draws; ++d) {
        chart_params target;
        target.kind = chart_kind::dp;
        target.paper = p;
        // Main scale stays 0 for DP targets; only du, dv, sub scale and skew are drawn.
        target.mis = {draw.uniform(-3, 3), draw.uniform(-3, 3), 0.0, draw.uniform(-1, 1), draw.uniform(-3, 3)};
        target.scan = draw.scan();
        target.scan.background = draw.integer(0, 255);  // the feeder's backing around the sheet
        chart_params reference = dp_reference_of(target);
        // The reference takes the next seed, so its noise differs from the target's.
        reference.scan.seed = target.scan.seed + 1;
        const std::string where = "draw " + std::to_string(d) + " (" + describe(target) + ")";
        SCOPED_TRACE(where);
        const scene ref_scene = make_scene(reference), tgt_scene = make_scene(target);
        const std::vector<window_truth> ref_truths = window_truths(ref_scene, windows);
        const std::vector<window_truth> tgt_truths = window_truths(tgt_scene, windows);
        expect_room(ref_truths, where + " reference");
        expect_room(tgt_truths, where + " target");
        const auto ref_image = ref_canvas.paint(ref_scene, reference.scan, regions);
        const auto tgt_image = tgt_canvas.paint(tgt_scene, target.scan, regions);
        acc.measure(*ref_image, ref_truths, where + " reference");
        acc.measure(*tgt_image, tgt_truths, where + " target");

        const road_result ref_road = run_dp(ref_image, f.destination);
        const road_result tgt_road = run_dp(tgt_image, f.destination);
        ASSERT_EQ(ref_road.code, 0u) << (ref_road.trace.empty() ? "" : ref_road.trace[0]);
        ASSERT_EQ(tgt_road.code, 0u) << (tgt_road.trace.empty() ? "" : tgt_road.trace[0]);
        expect_rigid(ref_road.check, where + " reference");
        expect_rigid(tgt_road.check, where + " target");
        // The library's adjust runs on the two analysed position sets with the fine steps, the
        // image scanner answering the one-step request.
        const _utl_lib_adjust_dp_result got =
            run_dp_adjust(ref_road.info, tgt_road.info, steps.sub_scale_step, steps.timing_step, steps.center_step);
        // The result is the library's formulas on what the scanner reported.
        const _utl_lib_adjust_edge_info ref_reported = record_from_reports(ref_road.records, windows, true, f.destination);
        const _utl_lib_adjust_edge_info tgt_reported = record_from_reports(tgt_road.records, windows, true, f.destination);
        // Both logs, mapped through the DP table, must equal what each analysis reported.
        EXPECT_EQ(positions_of(ref_reported), positions_of(ref_road.info));
        EXPECT_EQ(positions_of(tgt_reported), positions_of(tgt_road.info));
        // expected_dp_adjust on the logged positions must equal the library's result.
        EXPECT_EQ(fields_of(expected_dp_adjust(ref_reported, tgt_reported, steps)), fields_of(got));
        // Against the truth, within what one position rounding the other way can change.
        const chart_outcome ref_want = expected_dp_analysis(ref_truths, f.destination);
        const chart_outcome tgt_want = expected_dp_analysis(tgt_truths, f.destination);
        ASSERT_EQ(ref_want.code, 0u);
        ASSERT_EQ(tgt_want.code, 0u);
        const std::vector<int> want = fields_of(expected_dp_adjust(ref_want.edge_info, tgt_want.edge_info, steps));
        // The allowed difference per field is whatever one position rounding the other way can
        // change, measured on the truth's own positions.
        const std::vector<int> bound = dp_flip_bounds(ref_want.edge_info, tgt_want.edge_info, steps);
        const std::vector<int> have = fields_of(got);
        for (int i = 0; i < 3; ++i) {
            EXPECT_LE(std::abs(have[i] - want[i]), bound[i]) << "field " << i << " (bound " << bound[i] << ")";
            ++acc.fields;
            acc.exact_fields += have[i] == want[i] ? 1 : 0;
        }
    }
    acc.report(std::string("DP sweep, ") + f.name);
}

INSTANTIATE_TEST_SUITE_P(BothPapers, DpSweep, ::testing::Values(paper::a3, paper::ledger_11x17),
                         [](const ::testing::TestParamInfo<paper>& info) { return format_of(info.param).name; });

// --- Scan formats -------------------------------------------------------------

// How a format carries the scan and what it must keep of it.
struct format_case {
    const char* name;
    image_format format;
    int jpeg_quality;
    bilevel_mode bilevel;
    const char* extension;
    double max_error_px;     // of any position
    double min_within_tenth; // share of positions within 0.1 px
    int engine_field_steps;  // engine fields within this many steps of the truth's
    bool dp_fields_checked;  // DP fields within what one position rounding the other way changes
};

// The probe regions widened to whole 16-pixel blocks with at least 8 pixels
// around: JPEG codes 8 x 8 blocks, so each block a window touches is coded
// from the same pixels as in a whole page.
std::vector<pixel_rect> block_regions(const std::vector<probe_window>& windows, int width, int height) {
    std::vector<pixel_rect> out;
    for (const probe_window& w : windows) {
        // (x - 8) / 16 * 16 rounds down to a multiple of 16 at least 8 px before the window; for x
        // = 100 that gives 80. Below x = 8 the quotient truncates toward zero, and max keeps the
        // result at 0.
        const int x0 = std::max(0, (w.pixels.x - 8) / 16 * 16);
        const int y0 = std::max(0, (w.pixels.y - 8) / 16 * 16);
        // Adding 15 before dividing rounds up, so the region ends on a multiple of 16 at least 8
        // px past the window: a window starting at 100 with width 40 ends its region at 160.
        // Clamping to the page can leave the last region short of a multiple of 16.
        const int x1 = std::min(width, (w.pixels.x + w.pixels.width + 8 + 15) / 16 * 16);
        const int y1 = std::min(height, (w.pixels.y + w.pixels.height + 8 + 15) / 16 * 16);
        out.push_back(pixel_rect{x0, y0, x1 - x0, y1 - y0});
    }
    return out;
}

// The painted regions as a file of the format carries them: each region
// written by the synthesizer's writer, read back by the project's reader and
// put back in its place on a plane of its own.
class format_road {
public:
    // The plane starts white and keeps, between calls, whatever the last carry wrote into each
    // region. Outside the regions it stays white.
    format_road(int width, int height, std::string dir) : plane_(std::make_shared<raster>()), dir_(std::move(dir)) {
        plane_->width = width;
        plane_->height = height;
        plane_->pixels.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255);
    }

    std::shared_ptr<const gray_image> carry(const std::shared_ptr<const gray_image>& painted,
                                            const std::vector<pixel_rect>& regions,
                                            const image_encoding& encoding, const char* extension) {
        // Every region is written to this one path and read back before the next, so each region
        // becomes a separate file of the format.
        const std::string path = dir_ + "/region." + extension;
        // Starts true only when there is at least one region, then stays true only if every region
        // read back at full size reports itself black and white.
        bool bilevel = !regions.empty();
        for (const pixel_rect& r : regions) {
            const auto crop = gray_image::from_plane(painted->plane()->crop(r));  // rendered, so in memory
            {
                // The writer's scope closes right after commit, so the file is complete before the
                // reader opens it.
                output_file out(path);
                write_image(*crop, out, encoding);
                out.commit();
            }
            const std::shared_ptr<const gray_image> back = load_gray_image(path);
            EXPECT_EQ(back->width(), r.width);
            EXPECT_EQ(back->height(), r.height);
            // A region read back at the wrong size is not copied; its place keeps the plane's
            // earlier pixels.
            if (back->width() != r.width || back->height() != r.height) continue;
            // Copies row by row into the plane, so region row y lands on page row r.y + y,
            // starting at column r.x.
            for (int y = 0; y < r.height; ++y) back->read_block(0, y, r.width, 1, plane_->row(r.y + y) + r.x);
            bilevel = bilevel && back->bilevel();
        }
        // The reader's word on whether the file is black and white goes with the pixels.
        auto image = gray_image::from_plane({plane_->pixels.data(), plane_->width, plane_->width, plane_->height, plane_});
        image->set_bilevel(bilevel);
        return image;
    }

private:
    std::shared_ptr<raster> plane_;
    std::string dir_;
};

// Creates a unique folder under the system temp path. The path stays empty if creation fails,
// which the format tests assert against. The destructor removes the folder and its files and
// ignores errors, so it never throws.
struct temp_folder {
    temp_folder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "synth-formats-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~temp_folder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string path;
};

// Gray scans keep the gray sweep's accuracy. A bilevel edge is located from
// the share of white pixels along it. Thresholded, that share is 0 or 1 at
// every pixel, so a position is the pixel boundary nearest the edge (within
// 0.5 px), and an engine field can be 2 steps off: the angle fields scale a
// one-pixel difference by about 1.7, as much as the truth's own positions
// moved to their nearest boundaries give (4 against 5 fields of 1440 in 60
// draws a paper). Diffused, positions are within 0.31 px (edges searched
// along y about 0.15 px early, along x within 0.17 px); one engine field in
// 1440 was 2 steps off, an edge 0.12 px past a boundary found on its other
// side. DP fields stay within what one position rounding the other way
// changes in both.
const format_case format_cases[] = {
    {"jpeg_q75", image_format::jpeg, 75, bilevel_mode::none, "jpg", 0.25, 0.99, 1, true},
    {"pdf_gray", image_format::pdf, 0, bilevel_mode::none, "pdf", 0.25, 0.99, 1, true},
    {"png_threshold", image_format::png, 0, bilevel_mode::threshold, "png", 0.6, 0.0, 2, true},
    {"tiff_g4_diffuse", image_format::tiff, 0, bilevel_mode::diffuse, "tif", 0.4, 0.3, 2, true},
};

struct format_sweep_case {
    format_case format;
    paper p;
};

// Builds the file encoding for a format case. A jpeg_quality of 0 keeps the encoder's default
// quality, and the draw's toner and paper levels go to the encoder along with the bilevel mode.
image_encoding encoding_of(const format_case& c, const scan_model& scan) {
    image_encoding e;
    e.format = c.format;
    if (c.jpeg_quality != 0) e.jpeg_quality = c.jpeg_quality;
    e.bilevel = c.bilevel;
    e.toner = scan.toner;
    e.paper = scan.paper_level;
    return e;
}

// Draws per sweep: a few in the suite; scripts/format-sweep.sh asks for more
// through SYNTH_FORMAT_DRAWS.
int format_draws(int in_suite) {
    // An unset, unreadable or non-positive SYNTH_FORMAT_DRAWS keeps the suite's count, since atoi
    // gives 0 for text it cannot read.
    const char* more = std::getenv("SYNTH_FORMAT_DRAWS");
    const int n = more != nullptr ? std::atoi(more) : 0;
    return n > 0 ? n : in_suite;
}

class FormatSweep : public ::testing::TestWithParam<format_sweep_case> {};

// Works like the engine sweep, except each painted image passes through a file of the format
// before it is measured and analysed, and the format's bounds replace the gray defaults.
TEST_P(FormatSweep, EnginePositionsAndResultsFollowTheTruth) {
    const int draws = format_draws(4);
    const format_case& fc = GetParam().format;
    const paper p = GetParam().p;
    const paper_format& f = format_of(p);
    const std::vector<probe_window> windows = probe_windows(probe_table::engine, static_cast<int>(f.destination));
    // Painting and carrying both use the block-aligned regions, so every JPEG block a window
    // touches holds rendered pixels.
    const std::vector<pixel_rect> regions = block_regions(windows, f.width_px, f.length_px);
    temp_folder dir;
    ASSERT_FALSE(dir.path.empty());
    scan_canvas canvas(f.width_px, f.length_px);
    format_road road_files(f.width_px, f.length_px, dir.path);
    draw_source draw(p == paper::a3 ? 7101u : 7102u);
    accuracy acc;
    acc.max_error = fc.max_error_px;
    acc.min_within_tenth = fc.min_within_tenth;
    for (int d = 0; d < draws; ++d) {
        chart_params params;
        params.kind = chart_kind::engine;
        params.paper = p;
        params.mis = {draw.uniform(-3, 3), draw.uniform(-3, 3), draw.uniform(-1, 1), draw.uniform(-1, 1),
                      draw.uniform(-3, 3)};
        params.scan = draw.scan();
        const std::string where = "draw " + std::to_string(d) + " (" + describe(params) + ")";
        SCOPED_TRACE(where);
        const scene sc = make_scene(params);
        const std::vector<window_truth> truths = window_truths(sc, windows);
        expect_room(truths, where);
        const auto painted = canvas.paint(sc, params.scan, regions);
        // The carried image, not the painted one, is measured and analysed; painted is dropped at
        // the loop's end, after carry has copied its regions.
        const auto image = road_files.carry(painted, regions, encoding_of(fc, params.scan), fc.extension);
        acc.measure(*image, truths, where);
        const road_result road = run_engine(image, 1);
        ASSERT_EQ(road.code, 0u) << (road.trace.empty() ? "" : road.trace[0]);
        expect_rigid(road.check, where);
        const engine_outcome want = expected_engine(truths, 1);
        ASSERT_EQ(want.code, 0u);
        const std::vector<int> got = fields_of(*road.result), exp = fields_of(*want.result);
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Engine fields may differ by the format's allowed steps: 1 for the gray formats, 2
            // for the bilevel ones.
            EXPECT_LE(std::abs(got[i] - exp[i]), fc.engine_field_steps) << "field " << i;
            ++acc.fields;
            acc.exact_fields += got[i] == exp[i] ? 1 : 0;
        }
    }
    acc.report(std::string("engine, ") + fc.name + ", " + f.name);
}

// The DP counterpart. Reference and target each go through their own canvas and format_road, so
// the two carried images stay separate.
TEST_P(FormatSweep, DpPositionsAndResultsFollowTheTruth) {
    const int draws = format_draws(3);
    const onestep_sizes steps{1000, 4233, 4233};
    const format_case& fc = GetParam().format;
    const paper p = GetParam().p;
    const paper_format& f = format_of(p);
    const std::vector<probe_window> windows = probe_windows(probe_table::dp, static_cast<int>(f.destination));
    const std::vector<pixel_rect> regions = block_regions(windows, f.width_px, f.length_px);
    temp_folder dir;
    ASSERT_FALSE(dir.path.empty());
    scan_canvas ref_canvas(f.width_px, f.length_px), tgt_canvas(f.width_px, f.length_px);
    // Both roads write to the same folder and file name, which works because each carry finishes
    // with its file before the next one starts.
    format_road ref_files(f.width_px, f.length_px, dir.path), tgt_files(f.width_px, f.length_px, dir.path);
    draw_source draw(p == paper::a3 ? 7201u : 7202u);
    accuracy acc;
    acc.max_error = fc.max_error_px;
    acc.min_within_tenth = fc.min_within_tenth;
    for (int d = 0; d < draws; ++d) {
        chart_params target;
        target.kind = chart_kind::dp;
        target.paper = p;
        target.mis = {draw.uniform(-3, 3), draw.uniform(-3, 3), 0.0, draw.uniform(-1, 1), draw.uniform(-3, 3)};
        target.scan = draw.scan();
        chart_params reference = dp_reference_of(target);
        reference.scan.seed = target.scan.seed + 1;
        const std::string where = "draw " + std::to_string(d) + " (" + describe(target) + ")";
        SCOPED_TRACE(where);
        const scene ref_scene = make_scene(reference), tgt_scene = make_scene(target);
        const std::vector<window_truth> ref_truths = window_truths(ref_scene, windows);
        const std::vector<window_truth> tgt_truths = window_truths(tgt_scene, windows);
        // The painted temporary is dropped once carry returns, so its canvas is free again before
        // the next draw.
        const auto ref_image = ref_files.carry(ref_canvas.paint(ref_scene, reference.scan, regions), regions,
                                               encoding_of(fc, reference.scan), fc.extension);
        const auto tgt_image = tgt_files.carry(tgt_canvas.paint(tgt_scene, target.scan, regions), regions,
                                               encoding_of(fc, target.scan), fc.extension);
        acc.measure(*ref_image, ref_truths, where + " reference");
        acc.measure(*tgt_image, tgt_truths, where + " target");
        const road_result ref_road = run_dp(ref_image, f.destination);
        const road_result tgt_road = run_dp(tgt_image, f.destination);
        ASSERT_EQ(ref_road.code, 0u) << (ref_road.trace.empty() ? "" : ref_road.trace[0]);
        ASSERT_EQ(tgt_road.code, 0u) << (tgt_road.trace.empty() ? "" : tgt_road.trace[0]);
        const std::vector<int> have = fields_of(
            run_dp_adjust(ref_road.info, tgt_road.info, steps.sub_scale_step, steps.timing_step, steps.center_step));
        const chart_outcome ref_want = expected_dp_analysis(ref_truths, f.destination);
        const chart_outcome tgt_want = expected_dp_analysis(tgt_truths, f.destination);
        ASSERT_EQ(ref_want.code, 0u);
        ASSERT_EQ(tgt_want.code, 0u);
        const std::vector<int> want = fields_of(expected_dp_adjust(ref_want.edge_info, tgt_want.edge_info, steps));
        // At fine steps one position rounding the other way (an edge within
        // 0.1 px of a pixel boundary) moves a field by more than one step.
        const std::vector<int> bound = dp_flip_bounds(ref_want.edge_info, tgt_want.edge_info, steps);
        for (int i = 0; i < 3; ++i) {
            // format_cases sets this for every format, so each is held to the flip bound; exact
            // matches are tallied either way.
            if (fc.dp_fields_checked) {
                EXPECT_LE(std::abs(have[i] - want[i]), bound[i]) << "field " << i << " (bound " << bound[i] << ")";
            }
            ++acc.fields;
            acc.exact_fields += have[i] == want[i] ? 1 : 0;
        }
    }
    acc.report(std::string("DP, ") + fc.name + ", " + f.name);
}

// Crosses every format case with both papers, eight cases in all, each named by format and then
// paper.
std::vector<format_sweep_case> format_sweep_cases() {
    std::vector<format_sweep_case> cases;
    for (const format_case& c : format_cases) {
        for (paper p : {paper::a3, paper::ledger_11x17}) cases.push_back({c, p});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(BothPapers, FormatSweep, ::testing::ValuesIn(format_sweep_cases()),
                         [](const ::testing::TestParamInfo<format_sweep_case>& info) {
                             return std::string(info.param.format.name) + "_" + format_of(info.param.p).name;
                         });

// --- Physical sense ---------------------------------------------------------

struct physical_case {
    const char* name;
    misalignment mis;
    int field;  // index in the engine result
    int want;
};

// Each case applies one known error and checks that the matching engine field has the expected
// sign and size within one step. The field index follows fields_of, so 0 is main_scale, 1
// sub_scale, 2 timing and 3 center.
TEST(PhysicalSense, EngineCorrectionsHaveTheSizeAndSignOfTheError) {
    const physical_case cases[] = {
        {"print 1.0 mm late", {0.0, 1.0, 0.0, 0.0, 0.0}, 2, -10},       // timing, 0.1 mm, the correction
        {"print 2.0 mm lateral", {2.0, 0.0, 0.0, 0.0, 0.0}, 3, -20},    // center
        {"main scan 0.5 % long", {0.0, 0.0, 0.5, 0.0, 0.0}, 0, -5},     // main_scale, 0.1 %
        {"sub scan 0.5 % short", {0.0, 0.0, 0.0, -0.5, 0.0}, 1, 5},     // sub_scale
    };
    for (paper p : {paper::a3, paper::ledger_11x17}) {
        const paper_format& f = format_of(p);
        const std::vector<probe_window> windows = probe_windows(probe_table::engine, static_cast<int>(f.destination));
        // One canvas per paper, reused across cases; each case's image is dropped at the end of
        // that case before the next paint.
        scan_canvas canvas(f.width_px, f.length_px);
        for (const physical_case& c : cases) {
            chart_params params;
            params.paper = p;
            params.mis = c.mis;
            params.scan = realistic(17);
            // Only the engine windows are painted for each case.
            const auto image = canvas.paint(make_scene(params), params.scan, regions_of(windows));
            const road_result road = run_engine(image, 1);
            ASSERT_EQ(road.code, 0u) << c.name;
            EXPECT_NEAR(fields_of(*road.result)[static_cast<std::size_t>(c.field)], c.want, 1) << c.name << ", " << f.name;
        }
    }
}

// A target printed 1 mm late against its derived reference must need about 23 positive timing
// steps and no center change, on both papers.
TEST(PhysicalSense, DpTargetOneMillimetreLateNeedsPositiveTimingSteps) {
    for (paper p : {paper::a3, paper::ledger_11x17}) {
        const paper_format& f = format_of(p);
        const std::vector<pixel_rect> regions = regions_of(probe_windows(probe_table::dp, static_cast<int>(f.destination)));
        chart_params target;
        target.kind = chart_kind::dp;
        target.paper = p;
        target.mis.dv_mm = 1.0;
        target.scan = realistic(5);
        chart_params reference = dp_reference_of(target);
        // A fixed reference seed, different from the target's 5, so the two noise patterns differ.
        reference.scan.seed = 6;
        scan_canvas ref_canvas(f.width_px, f.length_px), tgt_canvas(f.width_px, f.length_px);
        const road_result ref = run_dp(ref_canvas.paint(make_scene(reference), reference.scan, regions), f.destination);
        const road_result tgt = run_dp(tgt_canvas.paint(make_scene(target), target.scan, regions), f.destination);
        ASSERT_EQ(ref.code, 0u);
        ASSERT_EQ(tgt.code, 0u);
        const _utl_lib_adjust_dp_result r = run_dp_adjust(ref.info, tgt.info, 1000, 4233, 4233);
        EXPECT_NEAR(r.timing, 23, 1) << f.name;  // 23.62 px of 0.99992 px per step
        EXPECT_NEAR(r.center, 0, 1) << f.name;
    }
}

// --- Failure paths on real images ---------------------------------------------

std::vector<pixel_rect> all_regions() { return probe_window_regions(); }

// The failure tests paint every region probe_window_regions gives, on a canvas sized from the
// scene. Each expects a single trace line naming the check that stopped the analysis.
TEST(FailurePaths, ChartTurnedBy180DegreesFailsTheSetDirectionCheck) {
    chart_params params;
    params.scan = realistic(21);
    params.scan.turned_180 = true;
    const scene sc = make_scene(params);
    scan_canvas canvas(sc.width, sc.height);
    const road_result road = run_engine(canvas.paint(sc, params.scan, all_regions()), 1);
    EXPECT_EQ(road.code, UTL_LIB_ADJUST_ERR_SET_DIR);
    ASSERT_EQ(road.trace.size(), 1u);
    EXPECT_EQ(road.trace[0], "utl_lib_adjust_engine_timing::analyze_edge_info check_original_set_dir -ERR-\n");
    // The truth generator must predict the same error code for the turned chart.
    EXPECT_EQ(make_truth(params)["expected"]["engine"]["full_chart"]["code"], UTL_LIB_ADJUST_ERR_SET_DIR);
}

TEST(FailurePaths, BlankPageFailsTheDestinationProbe) {
    chart_params params;
    params.scan = realistic(22);
    scene sc = make_scene(params);
    sc.marks.clear();  // nothing printed
    scan_canvas canvas(sc.width, sc.height);
    const road_result road = run_engine(canvas.paint(sc, params.scan, all_regions()), 1);
    EXPECT_EQ(road.code, UTL_LIB_ADJUST_ERR_DESTINATION);
    ASSERT_EQ(road.trace.size(), 1u);
    EXPECT_EQ(road.trace[0], "utl_lib_adjust_engine_timing::analyze_edge_info check_destination -ERR-\n");
    // The reference model, run on the truth of every probe window, must predict the same code.
    EXPECT_EQ(expected_engine(window_truths(sc, all_probe_windows()), 1).code, UTL_LIB_ADJUST_ERR_DESTINATION);
}

TEST(FailurePaths, FrameWithoutItsBottomEdgeFailsVBottom) {
    for (paper p : {paper::a3, paper::ledger_11x17}) {
        chart_params params;
        params.paper = p;
        params.scan = realistic(23);
        scene sc = make_scene(params);
        // Removes every mark with exactly this name; the count check then confirms what remains.
        sc.marks.erase(std::remove_if(sc.marks.begin(), sc.marks.end(),
                                      [](const chart_rect& m) { return m.name == "frame bottom band"; }),
                       sc.marks.end());
        ASSERT_EQ(sc.marks.size(), 4u);
        scan_canvas canvas(sc.width, sc.height);
        const road_result road = run_engine(canvas.paint(sc, params.scan, all_regions()), 1);
        EXPECT_EQ(road.code, UTL_LIB_ADJUST_ERR_V_BOTTOM) << format_of(p).name;
        ASSERT_EQ(road.trace.size(), 1u);
        EXPECT_EQ(road.trace[0], "utl_lib_adjust_engine_timing::analyze_edge_info V_BOTTOM -ERR-\n");
        // The destination probe still ran and reported the paper, so only the bottom stage failed.
        EXPECT_EQ(road.info.destination, format_of(p).destination);
        // The reduced analysis never looks at the bottom and still succeeds.
        EXPECT_EQ(run_engine(canvas.paint(sc, params.scan, all_regions()), 0).code, 0u);
    }
}

TEST(FailurePaths, StronglySkewedDpChartSpreadsItsTopPositions) {
    chart_params params;
    params.kind = chart_kind::dp;
    params.mis.skew_mrad = 8.0;  // 5598 px between the outer top windows: 45 px of spread
    params.scan = realistic(24);
    const scene sc = make_scene(params);
    scan_canvas canvas(sc.width, sc.height);
    // Destination 0 is passed straight to the DP analysis.
    const road_result road = run_dp(canvas.paint(sc, params.scan, all_regions()), 0);
    EXPECT_EQ(road.code, UTL_LIB_ADJUST_ERR_DIFFER);
    ASSERT_EQ(road.trace.size(), 1u);
    // The spread is measured over the three DP top positions, slots 0 to 2.
    const int hi = *std::max_element(road.info.v_top, road.info.v_top + 3);
    const int lo = *std::min_element(road.info.v_top, road.info.v_top + 3);
    // The spread must exceed 35 px, and the trace must carry the same max and min the analysis
    // saw.
    EXPECT_GT(hi - lo, 35);
    EXPECT_EQ(road.trace[0], "utl_lib_adjust_dp_timing::analyze_edge_info differ error edge_posi_max = " +
                                 std::to_string(hi) + ", edge_posi_min = " + std::to_string(lo) + "\n");
    const json truth = make_truth(params);
    EXPECT_EQ(truth["expected"]["dp"]["code"], UTL_LIB_ADJUST_ERR_DIFFER);
    const std::vector<int> want = truth["expected"]["dp"]["edge_info"]["v_top"].get<std::vector<int>>();
    // Even though the analysis failed, its top positions must agree with the truth's within a
    // pixel.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(road.info.v_top[i], want[static_cast<std::size_t>(i)], 1);
}

}  // namespace
}  // namespace tovelandrix::host
