// The two chart papers: size on paper and size of their 600-dpi scans.
#ifndef TOVELANDRIX_HOST_CHART_PAPER_FORMAT_H
#define TOVELANDRIX_HOST_CHART_PAPER_FORMAT_H

#include "chart_terms.h"

namespace tovelandrix::host {

// Scan pixels per millimetre at 600 dpi.
constexpr double px_per_mm = 600.0 / 25.4;

struct paper_format {
    double width_mm;   // across the feed (u, image x)
    double length_mm;  // along the feed (v, image y)
    int width_px;      // scan width: the whole pixels of the sheet
    int length_px;
    unsigned int destination;  // the library's paper selector and table row
    const char* name;          // "a3" or "ledger_11x17"
};

const paper_format& format_of(paper p);

// "a3" / "ledger_11x17" (also "11x17" and "ledger"); throws chart_term_error.
paper paper_from_name(const char* name);
const char* chart_kind_name(chart_kind kind);

}  // namespace tovelandrix::host

#endif
