// The chart layouts against the probe tables, from geometry alone: on the
// nominal chart of each paper every window of both tables (the row of that
// paper) lies over exactly the transition its edge direction asks for, and the
// synthesizer's truth puts the edge where the chart design says.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "chart_tables.h"
#include "edge_truth.h"
#include "paper_format.h"
#include "probe_windows.h"
#include "scene.h"

namespace tovelandrix::host {
namespace {

constexpr double k = 600.0 / 25.4;  // px per mm

struct sheet {
    double w_mm, l_mm;
    int w_px, l_px;
};
constexpr sheet a3{297.0, 420.0, 7015, 9921};
constexpr sheet ledger{279.4, 431.8, 6600, 10200};

// The charts as their design states them, in millimetres.
bool black(bool dp_chart, const sheet& s, double u, double v) {
    const double w = s.w_mm, l = s.l_mm;
    const bool ring = u >= 10 && u <= w - 10 && v >= 10 && v <= l - 10 && !(u > 20 && u < w - 20 && v > 20 && v < l - 20);
    const bool mark = u >= w / 2 && u <= w / 2 + 10 && v >= 55 && v <= 80;
    const bool bar = dp_chart && u >= 20 && u <= w - 20 && v >= 195 && v <= 205;
    return ring || mark || bar;
}

struct walk_result {
    std::optional<double> edge;  // px, absolute
    double near_run = 0, far_run = 0;
};

// Walks the centre line of a window over the chart (optionally turned by 180
// degrees in the image) and applies the direction rule: the first transition
// of the asked kind whose far side lasts at least `confirm` pixels.
walk_result walk(bool dp_chart, const sheet& s, bool turned, const testing::window& win) {
    const int dir = win.ctl[1];
    const bool along_x = dir == 0 || dir == 1;
    const bool want_dark = dir == 0 || dir == 2;
    const double s0 = along_x ? win.x : win.y;
    const double s1 = std::min<double>(along_x ? win.x + win.w : win.y + win.h, along_x ? s.w_px : s.l_px);
    const double c = along_x ? win.y + win.h / 2.0 : win.x + win.w / 2.0;
    auto dark = [&](double t) {
        double x = along_x ? t : c, y = along_x ? c : t;
        if (turned) {
            x = s.w_px - x;
            y = s.l_px - y;
        }
        return black(dp_chart, s, x / k, y / k);
    };
    constexpr double step = 1.0 / 32.0;
    std::vector<std::pair<double, bool>> changes;  // position, to dark
    bool state = dark(s0 + step / 2);
    for (double t = s0 + step / 2; t + step < s1; t += step) {
        const bool next = dark(t + step);
        if (next != state) {
            double lo = t, hi = t + step;  // bisect to the exact boundary
            for (int i = 0; i < 60; ++i) {
                const double mid = (lo + hi) / 2;
                (dark(mid) == state ? lo : hi) = mid;
            }
            changes.push_back({(lo + hi) / 2, next});
            state = next;
        }
    }
    walk_result r;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (changes[i].second != want_dark) continue;
        const double far_end = i + 1 < changes.size() ? changes[i + 1].first : s1;
        if (far_end - changes[i].first < win.ctl[4]) continue;
        r.edge = changes[i].first;
        r.near_run = changes[i].first - (i > 0 ? changes[i - 1].first : s0);
        r.far_run = far_end - changes[i].first;
        break;
    }
    return r;
}

// The edge each entry is meant to find, in mm along its search axis.
double engine_edge_mm(int entry, const sheet& s) {
    if (entry == 0) return s.w_mm / 2;  // orientation mark, rear side
    if (entry <= 2) return 20;          // frame rear band, inner side
    if (entry <= 5) return 10;          // frame, rear outer edge
    if (entry <= 8) return 20;          // top band, inner side
    if (entry <= 11) return 10;         // top band, outer side
    if (entry <= 13) return s.w_mm - 20;
    if (entry <= 16) return s.w_mm - 10;
    if (entry <= 19) return s.l_mm - 20;
    return s.l_mm - 10;
}

double dp_edge_mm(int entry, const sheet& s) {
    switch (entry) {
        case 0:
            return s.w_mm / 2;
        case 1:
            return 20;
        case 2:
            return s.w_mm - 20;
        case 3:
        case 4:
        case 5:
            return 20;
        default:
            return 195;  // the DP bar's top edge
    }
}

struct paper_case {
    paper p;
    sheet s;
    int row;
};
const paper_case papers[] = {{paper::a3, a3, 0}, {paper::ledger_11x17, ledger, 1}};

chart_params nominal(chart_kind kind, paper p) {
    chart_params params;
    params.kind = kind;
    params.paper = p;
    return params;
}

TEST(ChartGeometry, EveryEngineWindowSitsOverItsTransitionOnBothCharts) {
    for (const paper_case& pc : papers) {
        for (bool dp_chart : {false, true}) {
            const scene sc = make_scene(nominal(dp_chart ? chart_kind::dp : chart_kind::engine, pc.p));
            const std::vector<probe_window> lib = probe_windows(probe_table::engine, pc.row);
            for (int e = 0; e < 23; ++e) {
                SCOPED_TRACE("paper row " + std::to_string(pc.row) + (dp_chart ? " dp chart" : " engine chart") +
                             ", engine entry " + std::to_string(e));
                const testing::window& win = testing::engine_rows[pc.row][e];
                const walk_result w = walk(dp_chart, pc.s, false, win);
                const double want = engine_edge_mm(e, pc.s) * k;
                ASSERT_TRUE(w.edge.has_value());
                EXPECT_NEAR(*w.edge, want, 1e-6);
                EXPECT_GE(w.far_run, win.ctl[4]);
                EXPECT_GE(w.near_run, 10.0);
                // The synthesizer's windows are the table's, and its truth is the same edge.
                ASSERT_TRUE(testing::same_window(lib[e].attr, testing::facade_window(win)));
                const window_truth t = find_window_truth(sc, lib[e]);
                ASSERT_TRUE(t.found);
                EXPECT_NEAR(t.edge_px, want, 1e-9);
                EXPECT_NEAR(t.far_run_px, w.far_run, 1e-6);
                EXPECT_NEAR(t.near_run_px, w.near_run, 1e-6);
            }
        }
    }
}

TEST(ChartGeometry, EveryDpWindowSitsOverItsTransitionOnTheDpChart) {
    for (const paper_case& pc : papers) {
        const scene sc = make_scene(nominal(chart_kind::dp, pc.p));
        const std::vector<probe_window> lib = probe_windows(probe_table::dp, pc.row);
        for (int e = 0; e < 9; ++e) {
            SCOPED_TRACE("paper row " + std::to_string(pc.row) + ", dp entry " + std::to_string(e));
            const testing::window& win = testing::dp_rows[pc.row][e];
            const walk_result w = walk(true, pc.s, false, win);
            const double want = dp_edge_mm(e, pc.s) * k;
            ASSERT_TRUE(w.edge.has_value());
            EXPECT_NEAR(*w.edge, want, 1e-6);
            EXPECT_GE(w.far_run, win.ctl[4]);
            EXPECT_GE(w.near_run, 10.0);
            ASSERT_TRUE(testing::same_window(lib[e].attr, testing::facade_window(win)));
            const window_truth t = find_window_truth(sc, lib[e]);
            ASSERT_TRUE(t.found);
            EXPECT_NEAR(t.edge_px, want, 1e-9);
        }
    }
}

TEST(ChartGeometry, DpBottomWindowsFindNothingOnTheEngineChart) {
    for (const paper_case& pc : papers) {
        const scene sc = make_scene(nominal(chart_kind::engine, pc.p));
        const std::vector<probe_window> lib = probe_windows(probe_table::dp, pc.row);
        for (int e = 6; e < 9; ++e) {
            EXPECT_FALSE(walk(false, pc.s, false, testing::dp_rows[pc.row][e]).edge.has_value());
            EXPECT_FALSE(find_window_truth(sc, lib[e]).found) << "entry " << e;
        }
    }
}

TEST(ChartGeometry, TurnedChartFailsOnlyTheSetDirectionWindow) {
    for (const paper_case& pc : papers) {
        chart_params params = nominal(chart_kind::engine, pc.p);
        params.scan.turned_180 = true;
        const scene sc = make_scene(params);
        const testing::window& set_dir = testing::engine_rows[pc.row][0];
        EXPECT_FALSE(walk(false, pc.s, true, set_dir).edge.has_value());
        EXPECT_FALSE(find_window_truth(sc, probe_windows(probe_table::engine, pc.row)[0]).found);
        // The destination window still finds the frame and reads the right paper.
        const walk_result dest = walk(false, pc.s, true, testing::engine_rows[0][12]);
        ASSERT_TRUE(dest.edge.has_value());
        EXPECT_EQ(*dest.edge > 6335.0 ? 0 : 1, pc.row);
        const window_truth t = find_window_truth(sc, probe_windows(probe_table::engine, 0)[12]);
        ASSERT_TRUE(t.found);
        EXPECT_NEAR(t.edge_px, *dest.edge, 1e-6);
    }
}

// The corners of the misalignment ranges the accuracy sweep draws from: every
// window still finds the same chart edge, with room for blur and for the
// scanner's confirmation run.
TEST(ChartGeometry, SweepEnvelopeKeepsEveryEdgeInItsWindow) {
    for (const paper_case& pc : papers) {
        for (chart_kind kind : {chart_kind::engine, chart_kind::dp}) {
            const scene nominal_scene = make_scene(nominal(kind, pc.p));
            std::vector<probe_window> windows = probe_windows(probe_table::engine, pc.row);
            if (kind == chart_kind::dp) windows = probe_windows(probe_table::dp, pc.row);
            for (int corner = 0; corner < 32; ++corner) {
                chart_params params = nominal(kind, pc.p);
                auto pick = [corner](int bit, double range) { return (corner >> bit & 1) ? range : -range; };
                params.mis.du_mm = pick(0, 3.0);
                params.mis.dv_mm = pick(1, 3.0);
                params.mis.sub_scale_pct = pick(2, 1.0);
                params.mis.skew_mrad = pick(3, 3.0);
                if (kind == chart_kind::engine) params.mis.main_scale_pct = pick(4, 1.0);
                // A dark backing around a DP sheet must stay out of every window.
                if (kind == chart_kind::dp && (corner >> 4 & 1)) params.scan.background = 30;
                const scene sc = make_scene(params);
                for (const probe_window& w : windows) {
                    SCOPED_TRACE("corner " + std::to_string(corner) + ", entry " + std::to_string(w.entry));
                    const window_truth t = find_window_truth(sc, w);
                    const window_truth n = find_window_truth(nominal_scene, w);
                    ASSERT_TRUE(t.found);
                    EXPECT_EQ(t.feature, n.feature);
                    EXPECT_GE(t.near_run_px, 12.0);
                    EXPECT_GE(t.far_run_px, w.confirm + 8.0);
                }
            }
        }
    }
}

}  // namespace
}  // namespace tovelandrix::host
