#include "printing_note.h"

#include "paper_format.h"

namespace tovelandrix::host {

printing_note printing_note_of(chart_kind kind, paper p) {
    // Inside the frame, below the orientation mark (v 55 to 80) and above the
    // middle windows of the frame's sides and the DP bar (v 180 on): no
    // window of either table looks at u 35 to 235, v 100 to 140 on either
    // paper (the ledger front band starts at u 259.4).
    printing_note note{40.0, 100.0, 230.0, 140.0, {}};
    const std::string chart = kind == chart_kind::engine ? "Engine timing chart" : "DP timing chart";
    const std::string size = p == paper::a3 ? "297 x 420 mm (A3)" : "11 x 17 in (279.4 x 431.8 mm)";
    note.lines = {
        chart + ", " + size,
        "Print at 100 % (actual size): no fitting, shrinking or scaling to the page.",
        "Leading edge: the top edge of this page goes into the machine first.",
        "Rear side: the left edge of this page lies at the rear of the machine.",
    };
    return note;
}

}  // namespace tovelandrix::host
