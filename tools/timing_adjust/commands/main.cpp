// timing-adjust: the library's chart analyses and adjustments on scans, from
// the command line. Parses, hands the work to the chosen subcommand, and maps
// what went wrong to one line on standard error and an exit status.
#include <cstring>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "cli_failure.h"
#include "command.h"
#include "command_modules.h"
#include "gray_image.h"
#include "loadable_module.h"
#include "loaded_overlay.h"
#include "output_file.h"
#include "pdf_module.h"
#include "standard_output.h"

#ifndef TIMING_ADJUST_VERSION
#error "TIMING_ADJUST_VERSION must name the project version"
#endif

namespace {

std::string command_path(const CLI::App* app) {
    std::string path = app->get_name();
    for (const CLI::App* p = app->get_parent(); p != nullptr; p = p->get_parent()) {
        path.insert(0, p->get_name() + " ");
    }
    return path;
}

// CLI11's usage errors as one line, with where to find the help of the
// subcommand that was being parsed.
std::string usage_line(const CLI::App* app, const CLI::Error& e) {
    while (!app->get_subcommands().empty()) app = app->get_subcommands().front();
    std::string what = e.what();
    // A word where a subcommand belongs is left over, not recognised.
    const std::vector<std::string> left = app->remaining();
    if (app->get_require_subcommand_min() > 0 && !left.empty()) {
        what = "unknown subcommand '" + left.front() + "'";
    }
    return command_path(app) + ": " + what + " (see " + command_path(app) + " --help)\n";
}

int run(int argc, char** argv) {
    using namespace timing_adjust;
    CLI::App app{"Timing adjustment of the print engine and the document processor (DP) from scanned charts.\n"
                 "Exit status: 0 done, 2 usage error or unusable file, 3 an analysis answered a non-zero code,\n"
                 "130 (143) a scan, or a run of several, stopped by Ctrl-C (SIGTERM).",
                 "timing-adjust"};
    app.set_version_flag("--version", std::string("timing-adjust ") + TIMING_ADJUST_VERSION);
    app.require_subcommand(1);
    app.failure_message(usage_line);

    pending_command chosen;
    add_engine_command(app, chosen);
    add_dp_command(app, chosen);
    add_render_command(app, chosen);
    add_demo_command(app, chosen);
    add_chart_command(app, chosen);
    add_scanners_command(app, chosen);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        const int status = app.exit(e);
        return status == 0 ? exit_ok : exit_usage;
    }

    // Whatever the outcome, the drawing caches go before the process ends.
    struct drawing_caches {
        ~drawing_caches() { release_loaded_drawing_caches(); }
    } caches;
    try {
        return chosen ? chosen() : exit_usage;
    } catch (const std::exception& e) {
        // One line, and the exit status of its kind.
        const failure f = failure_of(e);
        std::cerr << "timing-adjust: " << f.outcome().line_prefix << f.message << std::endl;
        return f.exit_status();
    }
}

}  // namespace

int main(int argc, char** argv) {
    tovelandrix::host::hold_closed_standard_streams();
    try {
        // Where every part of the program finds the command's modules.
        tovelandrix::host::set_module_folder(timing_adjust::command_module_folder);
        tovelandrix::host::set_pdf_module_file(timing_adjust::pdf_module_file);
        // Every write to standard output is checked, the last one too: a
        // report lost is a failure, whatever the command's own outcome.
        tovelandrix::host::checked_standard_output out;
        const int status = run(argc, argv);
        // A failure that printed its line keeps it and its status.
        const bool failed = status != timing_adjust::exit_ok && status != timing_adjust::exit_analysis_failed &&
                            status != timing_adjust::exit_withheld;
        if (const int error = out.finish(); error != 0 && !failed) {
            std::cerr << "timing-adjust: cannot write standard output: " << std::strerror(error) << std::endl;
            return timing_adjust::exit_usage;
        }
        return status;
    } catch (const std::exception& e) {
        std::cerr << "timing-adjust: internal error: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "timing-adjust: internal error" << std::endl;
    }
    return timing_adjust::exit_internal_error;
}
