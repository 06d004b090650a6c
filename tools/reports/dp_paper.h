// The paper of a DP chart scan. DP scans are in the machine's frame, the
// whole sheet and nothing else, so a scan's size names its paper; the
// command and the Python module decide it here alike.
#ifndef TIMING_ADJUST_DP_PAPER_H
#define TIMING_ADJUST_DP_PAPER_H

#include <optional>
#include <string>

#include "chart_terms.h"
#include "gray_image.h"

namespace timing_adjust {

// How the caller's words appear in the messages: the command's
// {"dp: ", "--paper"}, Python's {"", "paper"}.
struct dp_paper_words {
    const char* lead;
    const char* paper_argument;
};

// The paper whose sheet at the scan's resolution (dpi) the scan's size is,
// within 2 %.
std::optional<tovelandrix::host::paper> paper_of_size(const tovelandrix::host::gray_image& scan, double dpi);

// The paper of a DP scan read at dpi: the one its size names. A given paper
// that another size names is a usage_failure naming both; a size that names
// none takes the given paper, and without one is refused.
tovelandrix::host::paper dp_scan_paper(std::optional<tovelandrix::host::paper> given, const std::string& path,
                                       const tovelandrix::host::gray_image& scan, double dpi,
                                       const dp_paper_words& words);

// Throws usage_failure when the reference and the target are sheets of
// different papers.
void check_same_paper(const std::string& reference, tovelandrix::host::paper reference_paper,
                      const std::string& target, tovelandrix::host::paper target_paper, const dp_paper_words& words);

}  // namespace timing_adjust

#endif
