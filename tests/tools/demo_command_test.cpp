// timing-adjust demo with no input: renders, analyses, and prints each
// injected error beside the library's values, on the exact edges and on the
// rendered scans; pictures and truth go to a new temporary folder it names.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "png_pixels.h"
#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

// The two numbers (exact, scan) of the row that starts with field.
std::pair<long, long> row_values(const std::string& section, const std::string& field) {
    std::istringstream lines(section);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        if (!(words >> first) || first != field) continue;
        // Skip the injected text; the first two whole numbers that stand alone follow it.
        std::vector<long> numbers;
        std::string w;
        while (words >> w) {
            try {
                std::size_t used = 0;
                const long v = std::stol(w, &used);
                if (used == w.size() && w[0] != '+') numbers.push_back(v);
            } catch (const std::exception&) {
            }
        }
        if (numbers.size() >= 2) return {numbers[0], numbers[1]};
    }
    ADD_FAILURE() << "no row " << field << " in\n" << section;
    return {0, 0};
}

TEST(TimingAdjustDemo, RecoversTheInjectedMisalignment) {
    const program_result r = run_program({"demo"});
    ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");

    const std::string marker = "go to ";
    const std::size_t at = r.out.find(marker);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::string dir = r.out.substr(at + marker.size(), r.out.find('\n', at) - at - marker.size());
    struct remove_after {
        std::string dir;
        ~remove_after() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup{dir};
    // A new folder under the system's temporary directory.
    EXPECT_EQ(std::filesystem::path(dir).parent_path(), std::filesystem::temp_directory_path());
    for (const char* name : {"engine-overlay.png", "dp-reference-overlay.png", "dp-target-overlay.png"}) {
        EXPECT_GT(read_png_rgb(dir + "/" + name).width, 0) << name;
    }
    // The reports beside them, true edges included.
    for (const char* name : {"engine-report.pdf", "dp-report.pdf"}) {
        EXPECT_EQ(read_file(dir + "/" + name).rfind("%PDF-", 0), 0u) << name;
        EXPECT_NE(r.out.find(dir + "/" + name), std::string::npos) << name;
    }

    // The injected errors are stated.
    for (const char* injected : {"+1.00 mm", "+0.50 mm", "+0.30 %", "+1.00 mrad"}) {
        EXPECT_NE(r.out.find(injected), std::string::npos) << injected;
    }

    const std::size_t dp_at = r.out.find("DP charts");
    ASSERT_NE(dp_at, std::string::npos);
    const std::string engine_part = r.out.substr(0, dp_at);
    const std::string dp_part = r.out.substr(dp_at);

    // The exact column is the library's result on the true edges, as the
    // truth files state it; the scan column differs from it by at most one
    // unit (edges on a blurred, noisy scan), and the timing, centering and
    // scales, which average several edges, not at all.
    const json engine = read_json_file(dir + "/engine-truth.json")["expected"]["engine"]["full_chart"]["result"];
    for (const char* field : {"timing", "center", "main_scale", "sub_scale"}) {
        const auto [exact, scan] = row_values(engine_part, field);
        EXPECT_EQ(exact, engine[field].get<long>()) << field;
        EXPECT_EQ(scan, exact) << field;
    }
    for (int i = 0; i < 4; ++i) {
        for (const char* group : {"angle", "margin"}) {
            const auto [exact, scan] = row_values(engine_part, std::string(group) + "[" + std::to_string(i) + "]");
            EXPECT_EQ(exact, engine[group][i].get<long>()) << group << i;
            EXPECT_LE(std::abs(scan - exact), 1) << group << i;
        }
    }
    const json dp = read_json_file(dir + "/dp-truth.json")["expected"]["result"];
    for (const char* field : {"sub_scale", "timing", "center"}) {
        const auto [exact, scan] = row_values(dp_part, field);
        EXPECT_EQ(exact, dp[field].get<long>()) << field;
        EXPECT_EQ(scan, exact) << field;
    }
}

}  // namespace
}  // namespace timing_adjust_tests
