// What a batch prints for each scan or pair, made on the worker thread that
// analysed it: a JSON line, or the readable report under a heading; and on
// standard error the trace lines, each after the name of what it traced.
#ifndef TIMING_ADJUST_BATCH_REPORT_H
#define TIMING_ADJUST_BATCH_REPORT_H

#include <string>

#include <nlohmann/json.hpp>

#include "batch_run.h"
#include "chart_analysis.h"

namespace timing_adjust {

struct batch_report_form {
    bool json = false;
    bool first = true;  // no blank line before the first readable report
    bool quiet = false;  // no trace lines on standard error (--quiet)
    bool steps_given = true;  // else the DP report says the steps are the default
};

batch_item engine_batch_item(const engine_analysis& analysis, const batch_report_form& form);

// title names the pair in the readable heading.
batch_item dp_batch_item(const std::string& paper, const dp_pair_analysis& pair, const std::string& title,
                         const batch_report_form& form);

// A scan or pair that could not be read: the one line on standard error as
// the command prints it for a single scan, and in the output the error
// object, or the heading and the line.
batch_item unreadable_batch_item(const nlohmann::ordered_json& error_object, const std::string& title,
                                 const std::string& message, const batch_report_form& form);

}  // namespace timing_adjust

#endif
