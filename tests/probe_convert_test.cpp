// Probe tables and their conversion into probe windows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "chart_tables.h"
#include "utl_lib_adjust.h"

namespace tovelandrix {
namespace {

using testing::dp_rows;
using testing::engine_rows;
using testing::window;

// Fills every byte of the window with 0xA5, so a test can tell which bytes a conversion wrote and
// which it left alone.
_utl_lib_calib_posi_attr marked_attr() {
    _utl_lib_calib_posi_attr attr;
    std::memset(&attr, 0xA5, sizeof attr);
    return attr;
}

// Start coordinates are scaled by ten plus one (a table x of 3260 gives 32601), while width,
// height and the five ctl bytes must match the table entry unchanged.
void expect_converted(const _utl_lib_calib_posi_attr& attr, const window& w) {
    EXPECT_EQ(attr.start_x, w.x * 10 + 1);
    EXPECT_EQ(attr.start_y, w.y * 10 + 1);
    EXPECT_EQ(attr.width, w.w);
    EXPECT_EQ(attr.height, w.h);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(attr.ctl[i], w.ctl[i]) << "ctl[" << i << "]";
    // The three bytes after ctl are never written by a conversion.
    for (unsigned char b : attr.reserved) EXPECT_EQ(b, 0xA5);
}

// Each of the 23 entries in rows 0 and 1 starts from a fresh marked window, so a field the
// conversion skipped would still read 0xA5 and fail.
TEST(ProbeConvert, EngineTableConvertsEveryEntryOfBothRows) {
    utl_lib_adjust_engine_timing engine;
    for (unsigned char row = 0; row < 2; ++row) {
        for (unsigned char entry = 0; entry < 23; ++entry) {
            SCOPED_TRACE(::testing::Message() << "row " << int(row) << " entry " << int(entry));
            _utl_lib_calib_posi_attr attr = marked_attr();
            engine.edge_param_convert(&attr, row, entry);
            expect_converted(attr, engine_rows[row][entry]);
        }
    }
}

// Same check as for the engine table, but the DP rows hold only 9 entries each.
TEST(ProbeConvert, DpTableConvertsEveryEntryOfBothRows) {
    utl_lib_adjust_dp_timing dp;
    for (unsigned char row = 0; row < 2; ++row) {
        for (unsigned char entry = 0; entry < 9; ++entry) {
            SCOPED_TRACE(::testing::Message() << "row " << int(row) << " entry " << int(entry));
            _utl_lib_calib_posi_attr attr = marked_attr();
            dp.edge_param_convert(&attr, row, entry);
            expect_converted(attr, dp_rows[row][entry]);
        }
    }
}

TEST(ProbeConvert, StatedExamples) {
    utl_lib_adjust_engine_timing engine;
    utl_lib_adjust_dp_timing dp;
    _utl_lib_calib_posi_attr attr{};

    engine.edge_param_convert(&attr, 0, 12);
    EXPECT_EQ(attr.start_x, 59061u);
    EXPECT_EQ(attr.start_y, 5911u);
    EXPECT_EQ(attr.width, 1110u);
    EXPECT_EQ(attr.height, 32u);

    // Entry 0 of row 0 gives the same window from both tables, ctl[4] included; attr is cleared
    // before each table so neither result can carry over.
    for (int table = 0; table < 2; ++table) {
        attr = {};
        if (table == 0) engine.edge_param_convert(&attr, 0, 0);
        else dp.edge_param_convert(&attr, 0, 0);
        EXPECT_EQ(attr.start_x, 32601u);
        EXPECT_EQ(attr.start_y, 15831u);
        EXPECT_EQ(attr.width, 472u);
        EXPECT_EQ(attr.height, 8u);
        EXPECT_EQ(attr.ctl[4], 10u);
    }

    // A table start of 0 converts to 1.
    engine.edge_param_convert(&attr, 0, 3);
    EXPECT_EQ(attr.start_x, 1u);
    // attr is not reset between these calls, so each check also depends on the new conversion
    // overwriting what the previous one left.
    engine.edge_param_convert(&attr, 1, 9);
    EXPECT_EQ(attr.start_y, 1u);

    // Entry 5 differs between the two DP rows: row 1 gives start_x 58811 and row 0 gives 62971.
    dp.edge_param_convert(&attr, 1, 5);
    EXPECT_EQ(attr.start_x, 58811u);
    EXPECT_EQ(attr.start_y, 1181u);
    dp.edge_param_convert(&attr, 0, 5);
    EXPECT_EQ(attr.start_x, 62971u);
}

// A second conversion into the same window must replace every field of the first, so the result
// equals entry 20 alone with only the reserved bytes still marked.
TEST(ProbeConvert, EntryAfterEntryOverwritesAllButTheLastThreeBytes) {
    utl_lib_adjust_engine_timing engine;
    _utl_lib_calib_posi_attr attr = marked_attr();
    engine.edge_param_convert(&attr, 0, 12);
    engine.edge_param_convert(&attr, 1, 20);
    expect_converted(attr, engine_rows[1][20]);
}

// Rows other than 0 and 1 and entries past the table are refused with an
// all-zero window; the bytes after ctl stay as they were.
struct out_of_table {
    // unsigned char, as the conversion takes it, so values up to 255 can be passed.
    unsigned char row, entry;
};

class ProbeConvertRefuses : public ::testing::TestWithParam<out_of_table> {};

TEST_P(ProbeConvertRefuses, WritesAnAllZeroWindow) {
    const out_of_table c = GetParam();
    utl_lib_adjust_engine_timing engine;
    utl_lib_adjust_dp_timing dp;
    for (int table = 0; table < 2; ++table) {
        const unsigned char entry_limit = table == 0 ? 23 : 9;
        // A pair can be in range for one table and out for the other: {1, 9} lies within the
        // engine's 23 entries but past the DP table's 9, so only DP is checked for it.
        if (c.row < 2 && c.entry < entry_limit) continue;
        _utl_lib_calib_posi_attr attr = marked_attr();
        if (table == 0) engine.edge_param_convert(&attr, c.row, c.entry);
        else dp.edge_param_convert(&attr, c.row, c.entry);
        SCOPED_TRACE(table == 0 ? "engine" : "dp");
        EXPECT_EQ(attr.start_x, 0u);
        EXPECT_EQ(attr.start_y, 0u);
        EXPECT_EQ(attr.width, 0u);
        EXPECT_EQ(attr.height, 0u);
        for (unsigned char b : attr.ctl) EXPECT_EQ(b, 0u);
        for (unsigned char b : attr.reserved) EXPECT_EQ(b, 0xA5);
    }
}

// The cases cover rows just past 1 and up to 255, plus entries at each table's limit: {0, 23} is
// out of range for both tables, and {1, 9} only for DP.
INSTANTIATE_TEST_SUITE_P(OutOfTable, ProbeConvertRefuses,
                         ::testing::Values(out_of_table{2, 0}, out_of_table{255, 12}, out_of_table{0, 23},
                                           out_of_table{1, 9}, out_of_table{0, 255}, out_of_table{7, 200}));

}  // namespace
}  // namespace tovelandrix
