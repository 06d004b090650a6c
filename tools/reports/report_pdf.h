// The PDF report of an analysis (--report): what it says is put together
// here, the drawing is done by the overlay module.
#ifndef TIMING_ADJUST_REPORT_PDF_H
#define TIMING_ADJUST_REPORT_PDF_H

#include <string>

#include <nlohmann/json.hpp>

#include "chart_analysis.h"
#include "output_file.h"

namespace timing_adjust {

struct report_context {
    bool assume_600dpi = false;  // the scans' resolution was not checked
    // The truth sidecar written by render --truth (render dp: the pair's),
    // or null; gives the true edge of every window.
    const nlohmann::json* truth = nullptr;
    std::string truth_path;
};

// Reads a truth sidecar given with --truth; throws usage_failure naming the
// file when it cannot be read or is not one, or is for the other chart.
nlohmann::json read_truth_file(const std::string& path, tovelandrix::host::probe_table table);

// Write the report into out, which the caller puts in place with the
// command's other outputs; a report that cannot be written is a
// usage_failure.
void write_engine_report_pdf(const engine_analysis& analysis, const report_context& context,
                             tovelandrix::host::output_file& out);
void write_dp_report_pdf(const dp_pair_analysis& pair, const report_context& context,
                         tovelandrix::host::output_file& out);

}  // namespace timing_adjust

#endif
