// Checks of the JSON reports that hold for every run: which keys, of which
// types, how many values, and how the probes tie to the positions.
#ifndef TIMING_ADJUST_TESTS_REPORT_CHECKS_H
#define TIMING_ADJUST_TESTS_REPORT_CHECKS_H

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace timing_adjust_tests {

// Parses standard output as exactly one JSON object (nothing before or after),
// and keeps it in TOOLS_JSON_OUTPUT_DIR, whose every file a test after the
// others checks against the command's JSON Schema.
nlohmann::json parse_report(const std::string& out);

// Keeps standard output (one JSON document, or JSON Lines) in that folder too.
void keep_for_schema_check(const std::string& out);

// The engine report: schema, command, scan, code, code_name, edge_info, probes, trace,
// and result exactly when code is 0.
void check_engine_report_shape(const nlohmann::json& report);

// The DP report: schema, command, paper, steps, reference, target, trace, and result
// exactly when both codes are 0.
void check_dp_report_shape(const nlohmann::json& report);

// The entries of the probes, in order.
std::vector<int> probe_entries(const nlohmann::json& probes);

// The positions a chart's successful probes reported, in whole pixels, are
// the positions in edge_info: field by field from the probe table entry.
void check_engine_positions_follow_probes(const nlohmann::json& report);
void check_dp_positions_follow_probes(const nlohmann::json& chart);

// Where a charts directory rendered by the test fixtures keeps a file.
std::string chart_file(const std::string& name);

nlohmann::json read_json_file(const std::string& path);

}  // namespace timing_adjust_tests

#endif
