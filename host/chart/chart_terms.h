// The chart's own terms, below everything that draws, reads or reports a
// chart: which chart, on which paper, and the error a wrong name gives.
//
// host/chart is the toolkit's one vocabulary of the chart: papers and their
// pixel sizes, the probe catalog of both charts and both table rows, one-step
// sizes, the library's codes, and the JSON form of its records. The scanner,
// the synthesizer, the overlay and the command all take these from here.
#ifndef TOVELANDRIX_HOST_CHART_CHART_TERMS_H
#define TOVELANDRIX_HOST_CHART_CHART_TERMS_H

#include <stdexcept>

namespace tovelandrix::host {

enum class chart_kind { engine, dp };

// The two chart papers, in the order of `destination` (0 and 1).
enum class paper { a3, ledger_11x17 };

// A name or value that is not one of the chart's terms.
class chart_term_error : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

}  // namespace tovelandrix::host

#endif
