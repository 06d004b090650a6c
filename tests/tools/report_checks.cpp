/*
 * Checks the JSON reports of the engine and dp commands and ties their edge positions to their
 * probes. parse_report turns standard output into a json value and, when it parses, saves the text
 * for the later schema check. check_engine_report_shape and check_dp_report_shape each compare a
 * report's keys against an exact set that grows with the verdict and with optional scan details,
 * then walk down through the chart, edge_info, probe, trace and rigid-print check helpers.
 * check_positions flattens edge_info into 22 values and matches each successful probe to one of
 * them through an entry-to-index function.
 */
#include "report_checks.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <set>

#include "program_run.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

// The keys a report of a later page or of a bilevel scan adds, checked here.
void add_scan_details(const json& chart, std::set<std::string>& keys) {
    if (chart.contains("page")) {
        keys.insert("page");
        // A page key appears only for a later page, so it must be an integer of at least 2.
        EXPECT_TRUE(chart["page"].is_number_integer() && chart["page"].get<int>() > 1) << chart["page"];
    }
    if (chart.contains("scan_quality")) {
        keys.insert("scan_quality");
        EXPECT_EQ(chart["scan_quality"], json({{"bilevel", true}, {"expected_accuracy_px", 0.5}}));
    }
}

// Every object carries the version of its form, MAJOR.MINOR.
void check_schema_version(const json& r) {
    // An ASSERT failure returns from this helper only; the caller goes on with its other checks.
    ASSERT_TRUE(r.contains("schema"));
    ASSERT_TRUE(r["schema"].is_string()) << r["schema"];
    const std::string version = r["schema"].get<std::string>();
    const std::size_t dot = version.find('.');
    const auto digits = [](const std::string& s) {
        return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos;
    };
    // "1.0" and "12.3" pass. "1" fails for lack of a dot, ".1" fails on an empty major, and
    // "1.2.3" fails because its minor part "2.3" holds a non-digit.
    EXPECT_TRUE(dot != std::string::npos && digits(version.substr(0, dot)) && digits(version.substr(dot + 1)))
        << version;
}

}  // namespace

// Standard output as printed, kept in the folder that the schema check reads
// after the tests (one file per report, named after the test that made it).
void keep_for_schema_check(const std::string& out) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // Outside a running test there is no test info, so a fixed name is used instead.
    std::string name = test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : "outside-a-test";
    for (char& c : name) {
        // Test names can contain '/', which would otherwise be read as a directory separator in
        // the file name.
        if (c == '/') c = '_';
    }
    // The process id plus a counter shared by every call keep the file names apart, both for
    // several reports of one test and for test processes that run in parallel.
    static std::atomic<int> count{0};
    const std::filesystem::path dir(TOOLS_JSON_OUTPUT_DIR);
    // Succeeds when the folder already exists, so every call can make it.
    std::filesystem::create_directories(dir);
    const std::string file =
        (dir / (name + "." + std::to_string(::getpid()) + "." + std::to_string(++count) + ".json")).string();
    write_file(file, out);
}

namespace {

// Expects an object; the report helpers apply it only to values the schema defines as objects.
std::set<std::string> keys_of(const json& j) {
    std::set<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.insert(it.key());
    return keys;
}

void check_int_array(const json& j, const char* key, std::size_t size) {
    ASSERT_TRUE(j.contains(key)) << key;
    ASSERT_TRUE(j[key].is_array()) << key;
    ASSERT_EQ(j[key].size(), size) << key;
    // A wrong element type is recorded but does not stop the check, so every bad element is
    // reported.
    for (const json& v : j[key]) EXPECT_TRUE(v.is_number_integer()) << key;
}

// Positions: a number where measured, null where not.
void check_position_array(const json& j, const char* key, std::size_t size) {
    ASSERT_TRUE(j.contains(key)) << key;
    ASSERT_TRUE(j[key].is_array()) << key;
    ASSERT_EQ(j[key].size(), size) << key;
    for (const json& v : j[key]) {
        if (v.is_null()) continue;
        ASSERT_TRUE(v.is_number_integer()) << key;
        // A measured position must fit in 0..65535.
        EXPECT_TRUE(v.get<long>() >= 0 && v.get<long>() <= 65535) << key;
    }
}

// The keys must match exactly. The 6 + 6 + 5 + 5 arrays give the 22 positions that positions_of
// flattens.
void check_edge_info_shape(const json& e) {
    ASSERT_TRUE(e.is_object());
    EXPECT_EQ(keys_of(e), (std::set<std::string>{"v_top", "v_bottom", "h_front", "h_rear", "destination"}));
    check_position_array(e, "v_top", 6);
    check_position_array(e, "v_bottom", 6);
    check_position_array(e, "h_front", 5);
    check_position_array(e, "h_rear", 5);
    EXPECT_TRUE(e["destination"].is_number_unsigned());
}

void check_probe_shape(const json& p) {
    ASSERT_TRUE(p.is_object());
    EXPECT_EQ(keys_of(p), (std::set<std::string>{"entry", "group", "window", "edge_dir", "code", "position_tenths"}));
    EXPECT_TRUE(p["entry"].is_number_integer());
    EXPECT_TRUE(p["group"].is_string());
    check_int_array(p, "window", 4);
    EXPECT_TRUE(p["edge_dir"].is_number_integer());
    EXPECT_TRUE(p["code"].is_number_unsigned());
    // A position exactly when the probe found its edge.
    if (p["code"] == 0) {
        EXPECT_TRUE(p["position_tenths"].is_number_unsigned());
    } else {
        EXPECT_TRUE(p["position_tenths"].is_null());
    }
}

void check_trace_shape(const json& trace) {
    ASSERT_TRUE(trace.is_array());
    for (const json& line : trace) {
        ASSERT_TRUE(line.is_string());
        // Lines are checked to end in '\n', so a trace stripped of newlines fails.
        EXPECT_EQ(line.get<std::string>().back(), '\n') << "lines are kept as the library wrote them";
    }
}

// The code's name as the library's header spells it.
std::string name_of(unsigned code) {
    switch (code) {
        case 0: return "UTL_LIB_ADJUST_OK";
        case 8: return "UTL_LIB_ADJUST_ERR_H_REAR";
        case 9: return "UTL_LIB_ADJUST_ERR_H_FRONT";
        case 10: return "UTL_LIB_ADJUST_ERR_V_TOP";
        case 11: return "UTL_LIB_ADJUST_ERR_V_BOTTOM";
        case 18: return "UTL_LIB_ADJUST_ERR_DIFFER";
        case 42: return "UTL_LIB_ADJUST_ERR_SET_DIR";
        case 43: return "UTL_LIB_ADJUST_ERR_PAGE";
        case 255: return "UTL_LIB_ADJUST_ERR_DESTINATION";
        default: return "?";
    }
}

void check_chart_shape(const json& c) {
    ASSERT_TRUE(c["scan"].is_string());
    ASSERT_TRUE(c["code"].is_number_unsigned());
    EXPECT_EQ(c["code_name"], name_of(c["code"].get<unsigned>()));
    check_edge_info_shape(c["edge_info"]);
    ASSERT_TRUE(c["probes"].is_array());
    for (const json& p : c["probes"]) check_probe_shape(p);
}

// Engine entry -> index into the 22 positions in record order
// (v_top 0-5, v_bottom 6-11, h_front 12-16, h_rear 17-21).
int engine_field_index(int entry) {
    if (entry >= 1 && entry <= 5) return 17 + entry - 1;
    if (entry >= 6 && entry <= 11) return entry - 6;
    if (entry >= 12 && entry <= 16) return 12 + entry - 12;
    if (entry >= 17 && entry <= 22) return 6 + entry - 17;
    return -1;
}

// Entries 3..5 give v_top[0..2] and entries 6..8 give v_bottom[0..2] (indexes 6..8); entries
// outside 1..8 give -1 and are not checked.
int dp_field_index(int entry) {
    if (entry == 1) return 17;                       // h_rear[0]
    if (entry == 2) return 12;                       // h_front[0]
    if (entry >= 3 && entry <= 5) return entry - 3;  // v_top[0..2]
    if (entry >= 6 && entry <= 8) return 6 + entry - 6;
    return -1;
}

std::vector<long> positions_of(const json& e) {
    std::vector<long> all;
    for (const char* key : {"v_top", "v_bottom", "h_front", "h_rear"}) {
        // An unmeasured position becomes -1, so a probe that reports success for a null position
        // fails the comparison.
        for (const json& v : e[key]) all.push_back(v.is_null() ? -1 : v.get<long>());
    }
    return all;
}

// Skips probes whose entry has no index or whose code is nonzero. The stored position is tenths
// divided by 10 with integer truncation, so 12345 tenths must match 1234. At least one probe must
// be compared.
void check_positions(const json& probes, const json& edge_info, int (*field_index)(int)) {
    const std::vector<long> positions = positions_of(edge_info);
    int checked = 0;
    for (const json& p : probes) {
        const int index = field_index(p["entry"].get<int>());
        if (index < 0 || p["code"] != 0) continue;
        EXPECT_EQ(positions[static_cast<std::size_t>(index)], p["position_tenths"].get<long>() / 10)
            << "entry " << p["entry"];
        ++checked;
    }
    EXPECT_GT(checked, 0);
}

// The rigid-print check: made exactly when the library answered 0, its
// status agreeing with the departures and the limit.
void check_check_shape(const json& r, bool made) {
    const json& c = r["check"];
    if (!made) {
        EXPECT_TRUE(c.is_null()) << c;
        return;
    }
    ASSERT_TRUE(c.is_object()) << c;
    const double limit = c["limit_px"].get<double>();
    double largest = 0;
    for (const auto& [group, departure] : c["largest_departure_px"].items()) {
        if (!departure.is_null()) largest = std::max(largest, departure.get<double>());
    }
    EXPECT_EQ(c["status"] == "failed", largest > limit) << c;
    EXPECT_EQ(c.contains("refused"), c["status"] == "failed") << c;
    EXPECT_TRUE(c["second_looks"].is_array());
}

}  // namespace

// On a parse error the failure is recorded and an empty object is returned, and nothing is saved;
// parsed text is saved even when it is not an object.
json parse_report(const std::string& out) {
    json j;
    try {
        j = json::parse(out);
    } catch (const json::parse_error& e) {
        ADD_FAILURE() << "standard output is not one JSON document: " << e.what() << "\n" << out;
        return json::object();
    }
    EXPECT_TRUE(j.is_object());
    keep_for_schema_check(out);
    return j;
}

void check_engine_report_shape(const json& r) {
    ASSERT_TRUE(r.is_object());
    // A missing verdict reads as "", which adds neither the result keys nor the withheld keys.
    const std::string verdict = r.value("verdict", "");
    const bool ok = verdict == "enter";
    std::set<std::string> expected{"schema", "command",   "scan",   "placement", "code",  "code_name", "reduced",
                                   "paper",  "edge_info", "probes", "trace",     "verdict", "check"};
    if (ok) expected.insert({"result", "result_units", "result_mm_pct"});
    if (verdict == "withheld") expected.insert({"withheld_result", "warnings"});
    add_scan_details(r, expected);
    EXPECT_EQ(keys_of(r), expected);
    check_schema_version(r);
    EXPECT_EQ(r["command"], "engine");
    ASSERT_TRUE(r["reduced"].is_boolean());
    check_chart_shape(r);
    check_trace_shape(r["trace"]);
    // A missing code defaults to 1, so a report without a code is treated as one whose check was
    // not made.
    check_check_shape(r, r.value("code", 1u) == 0);
    // Numbers only to enter; a code gives none, and no check.
    EXPECT_EQ(verdict == "failed", r.value("code", 1u) != 0) << verdict;
    if (ok) {
        const json& res = r["result"];
        EXPECT_EQ(keys_of(res),
                  (std::set<std::string>{"main_scale", "sub_scale", "timing", "center", "angle", "margin"}));
        for (const char* key : {"main_scale", "timing", "center"}) {
            EXPECT_TRUE(res[key].is_number_integer()) << key;
        }
        // The reduced set does not determine the others.
        if (r["reduced"] == true) {
            for (const char* key : {"sub_scale", "angle", "margin"}) EXPECT_TRUE(res[key].is_null()) << key;
        } else {
            EXPECT_TRUE(res["sub_scale"].is_number_integer());
            check_int_array(res, "angle", 4);
            check_int_array(res, "margin", 4);
        }
        // The same values in % and mm: tenths divided by 10.
        const json& decimal = r["result_mm_pct"];
        const auto same = [](const json& tenths, const json& value) {
            if (tenths.is_null()) return value.is_null();
            // For example, tenths 12 and value 1.2 give lround(12.0) = 12, which matches; a null
            // tenths value requires a null decimal value.
            return value.is_number() && std::lround(value.get<double>() * 10) == tenths.get<long>();
        };
        EXPECT_TRUE(same(res["main_scale"], decimal["main_scale_pct"]));
        EXPECT_TRUE(same(res["sub_scale"], decimal["sub_scale_pct"]));
        EXPECT_TRUE(same(res["timing"], decimal["timing_mm"]));
        EXPECT_TRUE(same(res["center"], decimal["center_mm"]));
        for (const char* key : {"angle", "margin"}) {
            const json& mm = decimal[std::string(key) + "_mm"];
            if (res[key].is_null()) {
                EXPECT_TRUE(mm.is_null()) << key;
                continue;
            }
            for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(same(res[key][i], mm[i])) << key << i;
        }
        EXPECT_EQ(r["result_units"]["timing"], "0.1 mm");
        EXPECT_EQ(r["result_units"]["main_scale"], "0.1 %");
    }
}

void check_dp_report_shape(const json& r) {
    ASSERT_TRUE(r.is_object());
    // A role with no code reads as 1, and so counts as failed.
    const bool both = r["reference"].value("code", 1u) == 0 && r["target"].value("code", 1u) == 0;
    const std::string verdict = r.value("verdict", "");
    const bool ok = verdict == "enter";
    EXPECT_EQ(verdict == "failed", !both) << verdict;
    std::set<std::string> expected{"schema", "command", "paper", "steps", "reference", "target", "trace", "verdict"};
    if (ok) expected.insert({"result", "result_units", "result_mm_pct"});
    if (verdict == "withheld") expected.insert({"withheld_result", "warnings"});
    EXPECT_EQ(keys_of(r), expected);
    check_schema_version(r);
    EXPECT_EQ(r["command"], "dp");
    EXPECT_EQ(keys_of(r["steps"]), (std::set<std::string>{"sub_scale_step", "timing_step", "center_step"}));
    for (const char* role : {"reference", "target"}) {
        SCOPED_TRACE(role);
        std::set<std::string> chart_keys{"scan", "placement", "code", "code_name", "check", "edge_info", "probes"};
        // Each role's check must be present exactly when that role's own code is 0.
        check_check_shape(r[role], r[role].value("code", 1u) == 0);
        add_scan_details(r[role], chart_keys);
        // warnings is optional per role, but when it is present it must be a non-empty array.
        if (r[role].contains("warnings")) {
            chart_keys.insert("warnings");
            EXPECT_TRUE(r[role]["warnings"].is_array() && !r[role]["warnings"].empty()) << r[role]["warnings"];
        }
        EXPECT_EQ(keys_of(r[role]), chart_keys);
        // A DP scan is never placed: the machine's frame, at a resolution.
        const json& placement = r[role]["placement"];
        EXPECT_EQ(placement["frame"], "machine");
        EXPECT_EQ(placement["offset_mm"], json({0, 0}));
        EXPECT_EQ(placement["angle_mrad"], 0);
        EXPECT_EQ(placement["rotate"], 0);
        EXPECT_TRUE(placement["dpi"].is_number_integer()) << placement;
        check_chart_shape(r[role]);
    }
    check_trace_shape(r["trace"]);
    if (ok) {
        EXPECT_EQ(keys_of(r["result"]), (std::set<std::string>{"sub_scale", "timing", "center"}));
        for (const auto& v : r["result"]) EXPECT_TRUE(v.is_number_integer());
        // Steps times the step size, in 0.00001 % or mm.
        const auto came_to = [&r](const char* value, const char* step, const char* decimal) {
            const long long hundred_thousandths = r["result"][value].get<long long>() * r["steps"][step].get<long long>();
            EXPECT_EQ(std::llround(r["result_mm_pct"][decimal].get<double>() * 100000), hundred_thousandths) << decimal;
        };
        came_to("sub_scale", "sub_scale_step", "sub_scale_pct");
        came_to("timing", "timing_step", "timing_mm");
        came_to("center", "center_step", "center_mm");
    }
}

// Keeps the entries in report order, duplicates included.
std::vector<int> probe_entries(const json& probes) {
    std::vector<int> entries;
    for (const json& p : probes) entries.push_back(p["entry"].get<int>());
    return entries;
}

void check_engine_positions_follow_probes(const json& r) {
    // The first probe is the destination probe; h_front[0] comes from the
    // H_FRONT probe of the same window later, when there is one.
    json probes = json::array();
    // Copies from index 1 on. A report with no probes leaves nothing to compare, so
    // check_positions fails on its zero count.
    for (std::size_t i = 1; i < r["probes"].size(); ++i) probes.push_back(r["probes"][i]);
    check_positions(probes, r["edge_info"], engine_field_index);
}

void check_dp_positions_follow_probes(const json& chart) {
    check_positions(chart["probes"], chart["edge_info"], dp_field_index);
}

// Joins with '/', so name is taken relative to the chart folder.
std::string chart_file(const std::string& name) { return std::string(TOOLS_CHART_DIR) + "/" + name; }

// Unlike parse_report, this lets a parse error throw and does not save the text for the schema
// check.
json read_json_file(const std::string& path) { return json::parse(read_file(path)); }

}  // namespace timing_adjust_tests
