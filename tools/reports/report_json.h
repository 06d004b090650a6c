// The JSON documents that --json prints, keys in the order documented. Each
// opens with "schema", the version of these objects (output_schema.h), which
// the JSON Schema installed with the command describes.
#ifndef TIMING_ADJUST_REPORT_JSON_H
#define TIMING_ADJUST_REPORT_JSON_H

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chart_analysis.h"
#include "onestep_sizes.h"

namespace timing_adjust {

nlohmann::ordered_json probe_json(const probe_record& probe);

// {"schema":VERSION,"command":"engine","scan":..,["page":N (not 1),]["scan_quality":{"bilevel":true,
//  "expected_accuracy_px":0.5} (bilevel scans),]"placement":{..},"code":..,"code_name":..,"edge_info":{..},
//  "result":{..} (code 0 only),"probes":[..],"trace":[..]}
nlohmann::ordered_json engine_report_json(const engine_analysis& analysis);

// One DP chart: {"scan":..,[page, scan_quality as above,]"placement":{..},["warnings":[..] (a sheet further
//  off than the DP corrects, with these steps),]"code":..,"code_name":..,"edge_info":{..},"probes":[..]}
nlohmann::ordered_json dp_chart_json(const chart_analysis& analysis, const tovelandrix::host::onestep_sizes& steps);

// {"schema":VERSION,"command":"dp","paper":..,"steps":{..},"reference":{..},"target":{..},
//  "result":{..} (both codes 0 only),"trace":[..]}
nlohmann::ordered_json dp_report_json(const std::string& paper, const dp_pair_analysis& pair);

// A scan or a pair that could not be read, in a batch:
// {"schema":VERSION,"command":"engine","scan":..,["page":N (not 1),]"error":..} and
// {"schema":VERSION,"command":"dp","reference":{"scan":..},"target":{"scan":..[,"page":2]},"error":..};
// the error is the line the command prints for it, without the program's name.
nlohmann::ordered_json engine_error_json(const std::string& scan, int page, const std::string& error);
nlohmann::ordered_json dp_error_json(const std::string& reference, const std::string& target, int target_page,
                                     const std::string& error);

// The document as printed: indented by two, and any bytes that are not UTF-8
// (a file name may hold any) replaced by U+FFFD so that the output stays
// valid JSON.
std::string json_text(const nlohmann::ordered_json& document);

// The document on one line (JSON Lines, one object per scan in a batch),
// with the bytes that are not UTF-8 replaced as json_text does; no line feed.
std::string json_line(const nlohmann::ordered_json& document);

}  // namespace timing_adjust

#endif
