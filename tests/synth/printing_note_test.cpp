// The printing note on the chart, its labels and its feed arrow: inside the
// sheet, on no mark, and where no probe window of either row of either table
// looks.
#include <gtest/gtest.h>

#include "chart_layout.h"
#include "paper_format.h"
#include "printing_note.h"
#include "probe_windows.h"

namespace tovelandrix::host {
namespace {

struct mm_box {
    double u0, v0, u1, v1;
};

bool overlap(const mm_box& a, const mm_box& b) { return a.u0 < b.u1 && b.u0 < a.u1 && a.v0 < b.v1 && b.v0 < a.v1; }

TEST(PrintingNote, ClearOfEveryWindowAndMarkOnBothChartsAndPapers) {
    const std::vector<probe_window> windows = all_probe_windows();
    ASSERT_EQ(windows.size(), 2u * 23u + 2u * 9u);
    for (paper p : {paper::a3, paper::ledger_11x17}) {
        const paper_format& f = format_of(p);
        for (chart_kind kind : {chart_kind::engine, chart_kind::dp}) {
            const printing_note note = printing_note_of(kind, p);
            EXPECT_GE(note.lines.size(), 3u);
            EXPECT_EQ(note.labels.size(), 3u);
            for (const sheet_box& b : note.boxes()) {
                const mm_box box{b.u0, b.v0, b.u1, b.v1};
                EXPECT_GT(box.u0, 0.0);
                EXPECT_GT(box.v0, 0.0);
                EXPECT_LT(box.u1, f.width_mm);
                EXPECT_LT(box.v1, f.length_mm);
                // A millimetre of room around the window for a scanner's blur.
                for (const probe_window& w : windows) {
                    const double k = 25.4 / 600.0;
                    const mm_box seen{w.pixels.x * k - 1.0, w.pixels.y * k - 1.0,
                                      (w.pixels.x + w.pixels.width) * k + 1.0, (w.pixels.y + w.pixels.height) * k + 1.0};
                    EXPECT_FALSE(overlap(box, seen))
                        << table_name(w.table) << " row " << w.row << " entry " << w.entry << " on " << f.name;
                }
                for (const chart_rect& m : chart_marks(kind, p)) {
                    EXPECT_FALSE(overlap(box, {m.u0, m.v0, m.u1, m.v1})) << m.name << " on " << f.name;
                }
            }
        }
    }
}

}  // namespace
}  // namespace tovelandrix::host
