// The nominal chart as a vector PDF at true size, for printing on a good
// printer (scale 100 %, no fitting to the page).
#ifndef TOVELANDRIX_HOST_SYNTH_PRINTABLE_CHART_H
#define TOVELANDRIX_HOST_SYNTH_PRINTABLE_CHART_H

#include <string>

#include "chart_params.h"

namespace tovelandrix::host {

// One page of the paper's size with the chart's marks, written into out,
// which the caller commits; throws output_file_error.
void write_printable_pdf(chart_kind kind, paper p, output_file& out);

// The same written to path on its own; leaves nothing behind on failure.
void write_printable_pdf(chart_kind kind, paper p, const std::string& path);

// Releases the font caches that cairo and fontconfig keep for the life of
// the process once the note's text has been drawn, so that a leak checker
// sees a clean exit. Call at most once, when nothing is left to draw.
void release_printable_chart_caches();

}  // namespace tovelandrix::host

#endif
