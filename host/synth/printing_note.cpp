#include "printing_note.h"

#include "paper_format.h"

namespace tovelandrix::host {

printing_note printing_note_of(chart_kind kind, paper p) {
    // Inside the frame, below the orientation mark (v 55 to 80) and above the
    // middle windows of the frame's sides and the DP bar (v 180 on): no
    // window of either table looks at u 35 to 235, v 100 to 140 on either
    // paper (the ledger front band starts at u 259.4).
    const paper_format& f = format_of(p);
    printing_note note{40.0, 100.0, 230.0, 140.0, {}, {}, {}};
    const std::string chart = kind == chart_kind::engine ? "Engine timing chart" : "DP timing chart";
    const std::string size = p == paper::a3 ? "297 x 420 mm (A3)" : "11 x 17 in (279.4 x 431.8 mm)";
    note.lines = {
        chart + ", " + size,
        "Print at 100 % (actual size): no fitting, shrinking or scaling to the page.",
        "Leading edge: the top edge of this page goes into the machine first.",
        "Rear side: the left edge of this page lies at the rear of the machine.",
    };
    if (kind == chart_kind::dp) {
        note.lines.push_back("Scan it twice, the printed side towards the scanner each time: from the glass");
        note.lines.push_back("(the reference), then through the DP (the target), top edge first, left edge at the rear.");
    }
    // The kind, large, in the chart's empty middle: between the DP bar's
    // windows (down to v 211) and the bottom windows (v 385 on), clear of
    // the side windows at v 200 (u up to 25 and from 257).
    const double middle = f.width_mm / 2.0;
    note.labels.push_back(
        {{middle - 95.0, 235.0, middle + 95.0, 275.0}, kind == chart_kind::engine ? "ENGINE" : "DP", true});
    // The arrow and its words below the top band (its windows end at v 32),
    // left of the orientation mark and its window (u 131 on, v 55 to 80).
    note.feed_arrow = {40.0, 36.0, 52.0, 66.0};
    note.labels.push_back({{56.0, 40.0, 125.0, 48.0}, "FEED: this edge first"});
    // Under the orientation mark (v 55 to 80), above the note; beside it
    // would meet the other paper's window across the mark.
    const double mark_u = f.width_mm / 2.0;
    note.labels.push_back({{mark_u - 25.0, 83.0, mark_u + 35.0, 91.0}, "^ orientation mark", true});
    return note;
}

std::vector<sheet_box> printing_note::boxes() const {
    std::vector<sheet_box> all{{u0, v0, u1, v1}, feed_arrow};
    for (const chart_label& l : labels) all.push_back(l.box);
    return all;
}

}  // namespace tovelandrix::host
