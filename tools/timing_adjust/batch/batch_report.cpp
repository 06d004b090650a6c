/*
 * Turns an analysed engine scan, an analysed DP pair or an unreadable item into a batch_item. Each
 * item has trace lines for standard error (none when quiet), output that is either one JSON line
 * or a heading followed by the readable report, and an exit status taken from the verdict. The
 * heading copies the "==> name <==" form of head and tail.
 */
#include "batch_report.h"

#include <sstream>

#include "cli_failure.h"
#include "file_name_text.h"
#include "report_json.h"
#include "report_text.h"

namespace timing_adjust {
namespace {

// As head and tail mark each of several files.
std::string heading(const std::string& title, const batch_report_form& form) {
    // Every heading but the first starts with a newline, which leaves a blank line between
    // reports; names go through file_name_text.
    return std::string(form.first ? "" : "\n") + "==> " + tovelandrix::host::file_name_text(title) + " <==\n";
}

std::string named_trace(const std::string& name, const std::vector<tovelandrix::host::trace_line>& trace) {
    std::string text;
    for (const tovelandrix::host::trace_line& line : trace) {
        text += tovelandrix::host::file_name_text(name) + ": " + line.text;
        // Adds a newline only where the trace line lacks one, so each line ends with exactly one;
        // an empty line prints as "name: ".
        if (line.text.empty() || line.text.back() != '\n') text += '\n';
    }
    return text;
}

}  // namespace

batch_item engine_batch_item(const engine_analysis& analysis, const batch_report_form& form) {
    batch_item item;
    if (!form.quiet) item.err = named_trace(analysis.scan_path, analysis.trace);
    if (form.json) {
        item.out = json_line(engine_report_json(analysis)) + "\n";
    } else {
        std::ostringstream out;
        print_engine_report(out, analysis);
        item.out = heading(analysis.scan_path, form) + out.str();
    }
    // run_batch combines these statuses into the batch's exit status.
    item.status = verdict_exit_status(analysis.verdict);
    return item;
}

batch_item dp_batch_item(const std::string& paper, const dp_pair_analysis& pair, const std::string& title,
                         const batch_report_form& form) {
    batch_item item;
    if (!form.quiet) item.err = named_trace(title, pair.trace);
    if (form.json) {
        item.out = json_line(dp_report_json(paper, pair)) + "\n";
    } else {
        std::ostringstream out;
        print_dp_report(out, pair, form.steps_given);
        item.out = heading(title, form) + out.str();
    }
    item.status = verdict_exit_status(pair.verdict);
    return item;
}

batch_item unreadable_batch_item(const nlohmann::ordered_json& error_object, const std::string& title,
                                 const std::string& message, const batch_report_form& form) {
    batch_item item;
    // The error line is set even when quiet, unlike the trace lines; exit_usage is the status
    // run_batch puts first.
    item.err = "timing-adjust: " + message + "\n";
    item.out = form.json ? json_line(error_object) + "\n" : heading(title, form) + "not analysed: " + message + "\n";
    item.status = exit_usage;
    return item;
}

}  // namespace timing_adjust
