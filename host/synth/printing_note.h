// The note printed on a chart: how to print it and how it goes into the
// machine. It sits where no probe window of either table looks, so the note
// never changes what a scan of the printed chart measures.
#ifndef TOVELANDRIX_HOST_SYNTH_PRINTING_NOTE_H
#define TOVELANDRIX_HOST_SYNTH_PRINTING_NOTE_H

#include <string>
#include <vector>

#include "chart_params.h"

namespace tovelandrix::host {

// A box in millimetres on the sheet (u across from the rear edge, v along
// from the leading edge).
struct sheet_box {
    double u0, v0, u1, v1;
};

// One line of large text, as large as its box allows.
struct chart_label {
    sheet_box box;
    std::string text;
    bool centred = false;  // in the middle of its box, else at its left
};

struct printing_note {
    // The box the note's lines stay inside.
    double u0, v0, u1, v1;
    std::vector<std::string> lines;
    // What cannot be missed at a glance: the chart's kind, the feed
    // direction beside the arrow, and what the orientation mark is.
    std::vector<chart_label> labels;
    // An arrow pointing at the leading edge, drawn inside its box.
    sheet_box feed_arrow;

    // Every box the note prints in.
    std::vector<sheet_box> boxes() const;
};

printing_note printing_note_of(chart_kind kind, paper p);

}  // namespace tovelandrix::host

#endif
