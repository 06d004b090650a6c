// tools/timing_adjust is the timing-adjust command: engine and dp (the
// analysis side), render, demo, chart and scanners, each a thin layer over the
// host toolkit.
//
// How a subcommand joins the command line: it adds itself to the parser and,
// when chosen, leaves the work to run after parsing.
#ifndef TIMING_ADJUST_COMMAND_H
#define TIMING_ADJUST_COMMAND_H

#include <functional>
#include <string>

#include <CLI/CLI.hpp>

#include "chart_terms.h"
#include "output_set.h"

namespace timing_adjust {

// The chosen subcommand's work; returns the exit status.
using pending_command = std::function<int()>;

void add_engine_command(CLI::App& app, pending_command& chosen);
void add_dp_command(CLI::App& app, pending_command& chosen);
void add_render_command(CLI::App& app, pending_command& chosen);
void add_demo_command(CLI::App& app, pending_command& chosen);
void add_chart_command(CLI::App& app, pending_command& chosen);
void add_scanners_command(CLI::App& app, pending_command& chosen);

// --paper, bound to the paper itself and checked against the table of
// papers (vocabulary.h).
CLI::Option* add_paper_option(CLI::App* sub, tovelandrix::host::paper& paper, const std::string& help);

// An integer option read in decimal (leading zeros allowed, no other base)
// and checked against [lowest, highest], shown as "[1..1024]".
CLI::Option* decimal_integer(CLI::Option* option, long long lowest, long long highest);

// An output named on the command line: "-" is standard output (one per
// run), any other name a file.
tovelandrix::host::output_file& add_output(tovelandrix::host::output_set& outputs, const std::string& name);

}  // namespace timing_adjust

#endif
