// The note printed on a chart: how to print it and how it goes into the
// machine. It sits where no probe window of either table looks, so the note
// never changes what a scan of the printed chart measures.
#ifndef TOVELANDRIX_HOST_SYNTH_PRINTING_NOTE_H
#define TOVELANDRIX_HOST_SYNTH_PRINTING_NOTE_H

#include <string>
#include <vector>

#include "chart_params.h"

namespace tovelandrix::host {

struct printing_note {
    // The box the text stays inside, in millimetres on the sheet (u across
    // from the rear edge, v along from the leading edge).
    double u0, v0, u1, v1;
    std::vector<std::string> lines;
};

printing_note printing_note_of(chart_kind kind, paper p);

}  // namespace tovelandrix::host

#endif
