// The rigid-print check: positions that one affine print puts on the chart's
// edges pass, one position off is refused by name, and what the others do
// not determine is left unchecked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "print_check.h"
#include "probe_windows.h"

namespace tovelandrix::testing {
namespace {

using host::chart_outcome;
using host::probe_group;
using host::probe_record;
using host::probe_table;
using host::probe_window;

constexpr double px_per_mm = 600.0 / 25.4;

// The edge each window looks for, as the charts print them: the frame's
// outer edges 10 mm inside the sheet, its inner edges 20 mm, the DP bar's
// top 195 mm below the top (A3: 297 x 420 mm).
double nominal_mm(probe_table table, const probe_window& w) {
    const double width = 297, length = 420;
    if (table == probe_table::dp) {
        switch (w.group) {
            case probe_group::h_rear: return 20;
            case probe_group::h_front: return width - 20;
            case probe_group::v_top: return 20;
            default: return 195;
        }
    }
    const bool outer = w.edge_dir == (w.searches_x() ? (w.group == probe_group::h_rear ? 0 : 1)
                                                     : (w.group == probe_group::v_top ? 2 : 3));
    switch (w.group) {
        case probe_group::h_rear: return outer ? 10 : 20;
        case probe_group::h_front: return outer ? width - 10 : width - 20;
        case probe_group::v_top: return outer ? 10 : 20;
        default: return outer ? length - 10 : length - 20;
    }
}

// A print turned by angle (radians) and scaled about the origin, shifted,
// with every edge moved by spread px towards the paper: where it puts each
// window's edge, on the window's middle line.
struct print_map {
    double angle = 0, scale_x = 1, scale_y = 1, shift_x = 0, shift_y = 0, spread = 0;

    double position(probe_table table, const probe_window& w) const {
        const double n = nominal_mm(table, w) * px_per_mm;
        const double c = std::cos(angle), s = std::sin(angle);
        // Chart (X, Y) to frame: x = sx c X - sy s Y + tx, y = sx s X + sy c Y + ty.
        double p;
        if (w.searches_x()) {
            const double across = w.pixels.y + w.pixels.height / 2.0;
            const double y_chart = (across - shift_y - scale_x * s * n) / (scale_y * c);
            p = scale_x * c * n - scale_y * s * y_chart + shift_x;
        } else {
            const double across = w.pixels.x + w.pixels.width / 2.0;
            const double x_chart = (across - shift_x + scale_y * s * n) / (scale_x * c);
            p = scale_x * s * x_chart + scale_y * c * n + shift_y;
        }
        // Toner spread moves an edge away from the toner side.
        const bool toner_after = w.edge_dir == 0 || w.edge_dir == 2;
        return p + (toner_after ? -spread : spread);
    }
};

chart_outcome outcome_of(probe_table table, const print_map& map, const std::vector<int>& entries) {
    chart_outcome o;
    o.table = table;
    o.code = 0;
    const std::vector<probe_window> windows = host::probe_windows(table, 0);
    for (int e : entries) {
        probe_record p{};
        p.entry = e;
        p.group = windows[static_cast<std::size_t>(e)].group;
        p.code = 0;
        p.position = map.position(table, windows[static_cast<std::size_t>(e)]);
        o.probes.push_back(p);
    }
    return o;
}

const std::vector<int> full_chart{12, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22};
const std::vector<int> reduced_set{12, 0, 1, 6, 7, 8, 12};
const std::vector<int> dp_chart{0, 3, 4, 5, 6, 7, 8, 1, 2};

print_map misplaced() {
    print_map m;
    m.angle = 0.012;
    m.scale_x = 1.008;
    m.scale_y = 0.993;
    m.shift_x = -31.5;
    m.shift_y = 47.25;
    m.spread = 1.7;
    return m;
}

TEST(PrintCheck, AnyRigidPrintPassesEveryPositionChecked) {
    for (const print_map& m : {print_map{}, misplaced()}) {
        const host::print_check c = host::check_print(host::chart_kind::engine, outcome_of(probe_table::engine, m, full_chart));
        ASSERT_TRUE(c.ran);
        ASSERT_EQ(c.fits.size(), 22u);
        for (const host::probe_fit& f : c.fits) {
            ASSERT_TRUE(f.expected.has_value()) << f.field;
            EXPECT_NEAR(f.departure(), 0.0, 1e-6) << f.field;
        }
        EXPECT_FALSE(c.failed());
        EXPECT_FALSE(c.near_limit());
    }
}

TEST(PrintCheck, OnePositionOffIsNamedFailedOrNearTheLimit) {
    const double limit = 0.2 * px_per_mm;
    const struct {
        int entry;
        const char* field;
        double off;
        bool failed, near;
    } cases[] = {
        {3, "h_rear[2]", 25.0, true, false},   // a line past the rear band's outer edge
        {7, "v_top[1]", -8.0, true, false},
        {21, "v_bottom[4]", 6.5, true, false},
        {14, "h_front[2]", 4.2, false, true},  // past three quarters of the limit
        {14, "h_front[2]", 2.0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.off));
        chart_outcome o = outcome_of(probe_table::engine, misplaced(), full_chart);
        for (probe_record& p : o.probes) {
            if (p.entry == c.entry) p.position += c.off;
        }
        const host::print_check check = host::check_print(host::chart_kind::engine, o);
        EXPECT_NEAR(check.limit_px, limit, 1e-9);
        EXPECT_EQ(check.failed(), c.failed);
        EXPECT_EQ(check.near_limit(), c.near);
        const host::probe_fit* worst = check.worst();
        ASSERT_NE(worst, nullptr);
        EXPECT_EQ(worst->field, c.field);
        EXPECT_EQ(worst->entry, c.entry);
        // The others put it where it belongs; the fit leaves it most of the way off.
        EXPECT_NEAR(worst->departure(), c.off, std::fabs(c.off) * 0.35);
        if (!c.failed) {
            EXPECT_TRUE(check.refused.empty());
            continue;
        }
        // Refused alone, against the positions that fit: exactly as far off as it was moved.
        ASSERT_EQ(check.refused.size(), 1u);
        EXPECT_EQ(check.refused[0].field, c.field);
        EXPECT_NEAR(check.refused[0].departure(), c.off, 1e-6);
    }
}

// A line along the feed moves every window at its place: the three windows
// of the front band's outer edge move together. They are refused together
// (or the band's inner edge, which then disagrees with them: with one band
// a side, either explains it), not positions the fit of all the others
// leans away from.
TEST(PrintCheck, PositionsMovedTogetherAreRefusedTogether) {
    chart_outcome o = outcome_of(probe_table::engine, misplaced(), full_chart);
    for (probe_record& p : o.probes) {
        if (p.entry >= 14 && p.entry <= 16) p.position += 25.0;
    }
    const host::print_check check = host::check_print(host::chart_kind::engine, o);
    ASSERT_TRUE(check.failed());
    std::vector<std::string> refused;
    for (const host::probe_fit& f : check.refused) {
        refused.push_back(f.field);
        EXPECT_NEAR(std::fabs(f.departure()), 25.0, 1.0) << f.field;
    }
    std::sort(refused.begin(), refused.end());
    const std::vector<std::string> outer{"h_front[2]", "h_front[3]", "h_front[4]"}, inner{"h_front[0]", "h_front[1]"};
    EXPECT_TRUE(refused == outer || refused == inner) << ::testing::PrintToString(refused);
}

// A line 40 px into the rear band moves its outer edge's three windows: the
// rest of the chart fits far better without them than without the band's
// inner edge, and they are the ones refused, each against its true place.
TEST(PrintCheck, TheEdgeThatTheRestOfTheChartFitsWithoutIsRefused) {
    const print_map m = misplaced();
    chart_outcome o = outcome_of(probe_table::engine, m, full_chart);
    const std::vector<probe_window> windows = host::probe_windows(probe_table::engine, 0);
    for (probe_record& p : o.probes) {
        if (p.entry >= 3 && p.entry <= 5) p.position += 40.0;
    }
    const host::print_check check = host::check_print(host::chart_kind::engine, o);
    ASSERT_TRUE(check.failed());
    std::vector<std::string> refused;
    for (const host::probe_fit& f : check.refused) {
        refused.push_back(f.field);
        EXPECT_NEAR(*f.expected, m.position(probe_table::engine, windows[static_cast<std::size_t>(f.entry)]), 1e-6);
    }
    std::sort(refused.begin(), refused.end());
    EXPECT_EQ(refused, (std::vector<std::string>{"h_rear[2]", "h_rear[3]", "h_rear[4]"}));
}

TEST(PrintCheck, ReducedSetChecksTheTopAndLeavesTheSidesUnchecked) {
    chart_outcome o = outcome_of(probe_table::engine, misplaced(), reduced_set);
    host::print_check c = host::check_print(host::chart_kind::engine, o);
    ASSERT_EQ(c.fits.size(), 5u);
    for (const host::probe_fit& f : c.fits) {
        EXPECT_EQ(f.expected.has_value(), f.group == probe_group::v_top) << f.field;
    }
    EXPECT_FALSE(c.failed());
    for (probe_record& p : o.probes) {
        if (p.entry == 7) p.position += 12;
    }
    c = host::check_print(host::chart_kind::engine, o);
    EXPECT_TRUE(c.failed());
}

TEST(PrintCheck, DpTopAndBarMustBeStraightAndParallel) {
    chart_outcome o = outcome_of(probe_table::dp, misplaced(), dp_chart);
    host::print_check c = host::check_print(host::chart_kind::dp, o);
    ASSERT_EQ(c.fits.size(), 8u);
    for (const host::probe_fit& f : c.fits) {
        const bool along = f.group == probe_group::v_top || f.group == probe_group::v_bottom;
        EXPECT_EQ(f.expected.has_value(), along) << f.field;
        if (f.expected) {
            EXPECT_NEAR(f.departure(), 0.0, 1e-6) << f.field;
        }
    }
    for (probe_record& p : o.probes) {
        if (p.entry == 7) p.position -= 9;
    }
    c = host::check_print(host::chart_kind::dp, o);
    ASSERT_TRUE(c.failed());
    EXPECT_EQ(c.worst()->field, "v_bottom[1]");
}

TEST(PrintCheck, NoCheckWhenTheLibraryAnsweredACode) {
    chart_outcome o = outcome_of(probe_table::engine, print_map{}, full_chart);
    o.code = 10;
    const host::print_check c = host::check_print(host::chart_kind::engine, o);
    EXPECT_FALSE(c.ran);
    EXPECT_FALSE(c.failed());
    EXPECT_EQ(c.worst(), nullptr);
}

}  // namespace
}  // namespace tovelandrix::testing
