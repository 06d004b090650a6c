// Whether the positions an analysis measured can be one rigid print on one
// flat sheet.
//
// The chart prints a few straight bands, and the probes measure each at
// several places. Whatever misplaces a print (shift, scale across and along,
// skew, the placement of a sheet on the glass) moves all of them by one
// affine map, and toner spread or a scanner's threshold moves every edge
// by one amount towards the paper. So every position follows from the
// others: each is compared with the position the others, fitted to that
// model, put it at. A probe that lies further off than a real print can
// has found something else (a line of dirt on the glass, a pen mark, a
// crop) and its numbers are not to be entered.
#ifndef TOVELANDRIX_HOST_ANALYSIS_PRINT_CHECK_H
#define TOVELANDRIX_HOST_ANALYSIS_PRINT_CHECK_H

#include "analysis_outcome.h"
#include "chart_terms.h"

namespace tovelandrix::host {

// The largest departure of a position from the fit of the others that a
// real print on a flat sheet gives, in millimetres (600-dpi pixels below):
// a laser print's bow and the sheet's lie on the glass stay well under
// 0.1 mm over the chart, and the finder's error on a bilevel scan is half a
// 600-dpi pixel (0.02 mm); a probe further off fails. From three quarters
// of it on a position is near the limit: its numbers are withheld.
constexpr double print_check_limit_mm = 0.2;
constexpr double print_check_near_share = 0.75;

// The check of one analysis's positions (a chart_outcome's `check`): run
// over the probes that found their edges, when the library answered 0.
print_check check_print(chart_kind kind, const chart_outcome& outcome);

}  // namespace tovelandrix::host

#endif
