// The image-backed backend behind the scanner facade: answers, codes, the
// record of probes, and the one-step data.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "dvc_scn_facade.h"
#include "image_scanner.h"
#include "rect_drawing.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::testing {
namespace {

using host::image_scanner;

// Builds a probe window in the library's units, where start 201 maps to pixel 20 and start 11 to
// pixel 1 (the start less one, over ten). Direction goes in ctl[1] and the run in ctl[4]; ctl[3]
// is fixed at 120 for every window built here.
DVC_SCN_CALIB_POSI_ATTR_ window_at(unsigned start_x, unsigned start_y, unsigned width, unsigned height,
                                   unsigned char direction, unsigned char run = 40) {
    DVC_SCN_CALIB_POSI_ATTR_ window{};
    window.start_x = start_x;
    window.start_y = start_y;
    window.width = width;
    window.height = height;
    window.ctl[1] = direction;
    window.ctl[3] = 120;
    window.ctl[4] = run;
    return window;
}

// Toner from x = 100.5 to the right edge, in a 300 x 100 image.
std::shared_ptr<const host::gray_image> half_dark() {
    // Paper is 240 and toner 20, so a window crossing x = 100.5 records light 240, dark 20 and
    // position 100.5.
    return draw_rects(300, 100, 240, 20, {{100.5, 0, 300, 100}});
}

// Zero means a found edge (find_edge returns 0 on success), so every failure code must differ from
// it and from the others, or a caller could not tell them apart.
TEST(ImageScanner, CodesAreDistinctAndNonZero) {
    const std::set<unsigned> codes = {host::image_scanner_code_no_edge, host::image_scanner_code_outside_image,
                                      host::image_scanner_code_no_image, host::image_scanner_code_bad_direction,
                                      host::image_scanner_code_no_onestep, host::facade_code_no_backend};
    EXPECT_EQ(codes.size(), 6u);
    EXPECT_EQ(codes.count(0u), 0u);
}

TEST(ImageScanner, WithoutAnImageEveryProbeAnswersNoImage) {
    image_scanner scanner;
    unsigned pos = 77;
    // With no image, even a zero-sized window or a bad direction answers no_image, so the missing
    // image is reported ahead of any other code.
    EXPECT_EQ(scanner.find_edge(window_at(11, 11, 200, 8, 0), &pos), host::image_scanner_code_no_image);
    EXPECT_EQ(scanner.find_edge(window_at(0, 0, 0, 0, 0), &pos), host::image_scanner_code_no_image);
    EXPECT_EQ(scanner.find_edge(window_at(11, 11, 200, 8, 9), nullptr), host::image_scanner_code_no_image);
    // No probe wrote the position, including the call that passed nullptr.
    EXPECT_EQ(pos, 77u);
    ASSERT_EQ(scanner.records().size(), 3u);
    EXPECT_EQ(scanner.records()[0].code, host::image_scanner_code_no_image);
    // Failed probes are still recorded with their mapped window: start 11 gives x0 = 1.
    EXPECT_EQ(scanner.records()[0].x0, 1);
    // The direction is recorded as given, even the unsupported 9.
    EXPECT_EQ(scanner.records()[2].edge_dir, 9u);

    // Unloading the image brings the code back.
    scanner.set_image(half_dark());
    EXPECT_EQ(scanner.find_edge(window_at(11, 11, 200, 8, 0), &pos), 0u);
    scanner.set_image(nullptr);
    EXPECT_EQ(scanner.find_edge(window_at(11, 11, 200, 8, 0), &pos), host::image_scanner_code_no_image);
}

TEST(ImageScanner, AnswersThroughTheFacadeAndTheLibrary) {
    image_scanner scanner;
    scanner.set_image(half_dark());
    // While installed lives, facade calls reach this scanner.
    host::scoped_scanner_backend installed(scanner);

    unsigned tenths = 0;
    const DVC_SCN_CALIB_POSI_ATTR_ window = window_at(201, 101, 200, 32, 0);  // pixels 20 .. 219, rows 10 .. 41
    EXPECT_EQ(dvc_scn_facade::instance()->dvc_scn_get_calib_posi_data(window, &tenths), 0u);
    // The edge at pixel 100.5 comes back in tenths: 1005.
    EXPECT_EQ(tenths, 1005u);

    _utl_lib_calib_posi_attr attr{};
    // The two attribute structs must match in size for the byte copy to carry every field of the
    // window into the library's type.
    static_assert(sizeof attr == sizeof window);
    std::memcpy(&attr, &window, sizeof attr);
    utl_lib_adjust_image_data probes;
    unsigned pixels = 0;
    EXPECT_EQ(probes.get_calib_posi_data(attr, &pixels), 0u);
    // For the same window the library answers 100, where the facade answered 1005 tenths.
    EXPECT_EQ(pixels, 100u);
    EXPECT_EQ(probes.check_original_set_dir(attr), 0u);
    attr.ctl[1] = 1;  // no dark-to-light edge in this window
    EXPECT_EQ(probes.check_original_set_dir(attr), static_cast<unsigned>(UTL_LIB_ADJUST_ERR_SET_DIR));
}

TEST(ImageScanner, FailedProbeLeavesThePositionAlone) {
    image_scanner scanner;
    scanner.set_image(half_dark());
    const struct {
        DVC_SCN_CALIB_POSI_ATTR_ window;
        unsigned code;
    } cases[] = {
        {window_at(201, 101, 200, 32, 1), host::image_scanner_code_no_edge},
        {window_at(3001, 101, 200, 32, 0), host::image_scanner_code_outside_image},
        {window_at(0, 0, 0, 0, 0), host::image_scanner_code_no_edge},  // the all-zero refusal window
        {window_at(201, 101, 200, 32, 7), host::image_scanner_code_bad_direction},
    };
    for (const auto& c : cases) {
        // Seeded with a value no case could return, so any write on failure shows.
        unsigned pos = 12345;
        EXPECT_EQ(scanner.find_edge(c.window, &pos), c.code);
        EXPECT_EQ(pos, 12345u);
    }
}

TEST(ImageScanner, KeepsARecordOfEveryProbe) {
    image_scanner scanner;
    scanner.set_image(half_dark());
    unsigned pos = 0;
    const DVC_SCN_CALIB_POSI_ATTR_ found = window_at(201, 101, 200, 32, 0);
    // Clipped to the image: pixels 250..1249 become 250..299 (width 50), rows 80..111 become
    // 80..99 (height 20).
    const DVC_SCN_CALIB_POSI_ATTR_ clipped = window_at(2501, 801, 1000, 32, 1);  // pixels 250.., rows 80..
    // Pixels 20..69 stop short of the edge at 100.5.
    const DVC_SCN_CALIB_POSI_ATTR_ missed = window_at(201, 101, 50, 32, 0);
    scanner.find_edge(found, &pos);
    scanner.find_edge(clipped, &pos);
    scanner.find_edge(missed, &pos);
    const auto& records = scanner.records();
    ASSERT_EQ(records.size(), 3u);

    // The record keeps the window exactly as it was passed in.
    EXPECT_EQ(std::memcmp(&records[0].window, &found, sizeof found), 0);
    EXPECT_EQ(records[0].code, 0u);
    EXPECT_EQ(records[0].pos_tenths, 1005u);
    EXPECT_EQ(records[0].edge_dir, 0u);
    EXPECT_EQ(records[0].x0, 20);
    EXPECT_EQ(records[0].y0, 10);
    EXPECT_EQ(records[0].width, 200);
    EXPECT_EQ(records[0].height, 32);
    EXPECT_DOUBLE_EQ(records[0].dark, 20);
    EXPECT_DOUBLE_EQ(records[0].light, 240);
    EXPECT_DOUBLE_EQ(records[0].position, 100.5);

    EXPECT_EQ(records[1].code, host::image_scanner_code_no_edge);
    EXPECT_EQ(records[1].edge_dir, 1u);
    EXPECT_EQ(records[1].x0, 250);
    EXPECT_EQ(records[1].y0, 80);
    EXPECT_EQ(records[1].width, 50);
    EXPECT_EQ(records[1].height, 20);

    EXPECT_EQ(records[2].code, host::image_scanner_code_no_edge);
    EXPECT_EQ(records[2].pos_tenths, 0u);
    // A missed probe records zero for both the tenths and the position.
    EXPECT_EQ(records[2].position, 0.0);

    // Clearing empties the record, and later probes are recorded again from the start.
    scanner.clear_records();
    EXPECT_TRUE(scanner.records().empty());
    scanner.find_edge(found, &pos);
    EXPECT_EQ(scanner.records().size(), 1u);
}

TEST(ImageScanner, RecordsNameTheEntryOfEitherTableRow) {
    // A window that only row 1 holds is named by its row-1 entry, and one
    // that no row holds by none.
    for (const host::probe_table table : {host::probe_table::engine, host::probe_table::dp}) {
        SCOPED_TRACE(host::table_name(table));
        // Picks a row-1 window whose attributes appear nowhere in row 0 and which is not the
        // destination entry, so only its row-1 entry can name it.
        const std::vector<host::probe_window> row0 = host::probe_windows(table, 0);
        const std::vector<host::probe_window> row1 = host::probe_windows(table, 1);
        const host::probe_window* only_row1 = nullptr;
        for (const host::probe_window& w : row1) {
            bool in_row0 = false;
            for (const host::probe_window& v : row0) in_row0 = in_row0 || std::memcmp(&v.attr, &w.attr, sizeof w.attr) == 0;
            if (!in_row0 && w.entry != host::destination_entry) {
                only_row1 = &w;
                break;
            }
        }
        ASSERT_NE(only_row1, nullptr);
        image_scanner scanner;
        scanner.set_image(half_dark());
        // The log is started for one table before the probes, so the probes are matched against
        // that table's windows.
        scanner.start_log(table);
        unsigned pos = 0;
        scanner.find_edge(only_row1->attr, &pos);
        scanner.find_edge(window_at(201, 101, 200, 32, 0), &pos);
        ASSERT_EQ(scanner.log().size(), 2u);
        EXPECT_EQ(scanner.log()[0].entry, only_row1->entry);
        EXPECT_EQ(scanner.log()[0].group, only_row1->group);
        // A window in neither row of the table is logged with entry -1.
        EXPECT_EQ(scanner.log()[1].entry, -1);
    }
}

TEST(ImageScanner, OneStepDataOnlyWhenConfigured) {
    image_scanner scanner;
    host::scoped_scanner_backend installed(scanner);
    DVC_SCN_CALIB_ADJUST_ONESTEPDATA_ data;
    // Filled with 0xA5 so any write by a refused call would show in the comparison below.
    std::memset(&data, 0xA5, sizeof data);
    const DVC_SCN_CALIB_ADJUST_ONESTEPDATA_ before = data;
    // No one-step data has been configured yet, so the call fails and leaves every byte as it was.
    EXPECT_NE(dvc_scn_facade::instance()->dvc_scn_get_onestep_data(&data, 0), 0u);
    EXPECT_EQ(std::memcmp(&data, &before, sizeof data), 0);

    scanner.set_onestep(1000, 4233, 2117);
    EXPECT_EQ(dvc_scn_facade::instance()->dvc_scn_get_onestep_data(&data, 0), 0u);
    EXPECT_EQ(data.sub_scale_step, 1000);
    EXPECT_EQ(data.timing_step, 4233);
    EXPECT_EQ(data.center_step, 2117);
    // Only the three step fields are written; the reserved bytes keep their fill.
    EXPECT_EQ(std::memcmp(data.reserved, before.reserved, sizeof data.reserved), 0);
    // Once configured, a null destination still answers 0.
    EXPECT_EQ(scanner.fill_onestep_data(nullptr, 0), 0u);
}

}  // namespace
}  // namespace tovelandrix::testing
