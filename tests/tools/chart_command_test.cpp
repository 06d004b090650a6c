// timing-adjust chart: the chart to print, checked with tools nobody here
// wrote. Ghostscript rasterizes the PDF at 600 dpi and the command's own
// analysis of that raster must find the nominal chart; poppler's pdftotext
// finds the printing note as real text, clear of every probe window.
#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "pdf_tools.h"
#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

struct chart_case {
    std::string kind;   // "engine" or "dp"
    std::string paper;  // "a3" or "11x17"
};

void PrintTo(const chart_case& c, std::ostream* os) { *os << c.kind << " chart on " << c.paper; }

std::string case_name(const testing::TestParamInfo<chart_case>& info) {
    return info.param.kind + "_" + (info.param.paper == "a3" ? std::string("a3") : std::string("ledger"));
}

// Ghostscript's own rasterization of the PDF: 8-bit gray at 600 dpi, each
// pixel shaded by the share of it the marks cover, as a scanner sees a print.
// (Without anti-aliasing Ghostscript paints every pixel a mark touches, which
// moves edges by up to a pixel: a whole DP step.)
void rasterize_with_ghostscript(const std::string& pdf, const std::string& pgm) {
    const program_result gs = run_program_at(GHOSTSCRIPT_PROGRAM, {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE",
                                                                   "-sDEVICE=pgmraw", "-r600", "-dGraphicsAlphaBits=4",
                                                                   "-sOutputFile=" + pgm, pdf});
    ASSERT_EQ(gs.exit_status, 0) << gs.err;
}

// Every position of the raster's analysis within one pixel of the nominal
// chart's exact edges (Ghostscript fills whole pixels).
void expect_positions_near(const json& found, const json& nominal) {
    for (const char* field : {"v_top", "v_bottom", "h_front", "h_rear"}) {
        ASSERT_EQ(found[field].size(), nominal[field].size()) << field;
        for (std::size_t i = 0; i < found[field].size(); ++i) {
            EXPECT_LE(std::abs(found[field][i].get<int>() - nominal[field][i].get<int>()), 1)
                << field << "[" << i << "]";
        }
    }
    EXPECT_EQ(found["destination"], nominal["destination"]);
}

void expect_all_zero(const json& result) {
    for (const auto& item : result.items()) {
        if (item.value().is_array()) {
            for (const json& v : item.value()) EXPECT_EQ(v, 0) << item.key();
        } else {
            EXPECT_EQ(item.value(), 0) << item.key();
        }
    }
}

class TimingAdjustChart : public testing::TestWithParam<chart_case> {};

TEST_P(TimingAdjustChart, GhostscriptsRasterOfThePdfAnalysesAsTheNominalChart) {
    const chart_case c = GetParam();
    scratch_dir dir;
    const std::string pdf = dir.file("chart.pdf");
    const program_result made = run_program({"chart", c.kind, "--paper", c.paper, "-o", pdf});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    EXPECT_NE(made.out.find(pdf), std::string::npos);
    const std::string raster = dir.file("chart.pgm");
    rasterize_with_ghostscript(pdf, raster);
    // One page of the paper's size: Ghostscript's raster covers the sheet.
    {
        std::istringstream head(read_file(raster).substr(0, 200));
        std::string magic, word;
        head >> magic >> word;
        while (!word.empty() && word[0] == '#') {
            std::getline(head, word);
            head >> word;
        }
        const double width = std::stod(word);
        double height = 0;
        head >> height;
        const double w_mm = c.paper == "a3" ? 297.0 : 279.4, h_mm = c.paper == "a3" ? 420.0 : 431.8;
        EXPECT_EQ(magic, "P5");
        EXPECT_NEAR(width, w_mm / 25.4 * 600, 1.0);
        EXPECT_NEAR(height, h_mm / 25.4 * 600, 1.0);
    }

    // The nominal chart's exact edges and its reference scan, from render.
    const std::string nominal = dir.file("nominal.pgm");
    const std::string truth_file = dir.file("nominal.json");
    const program_result rendered =
        run_program({"render", c.kind, "--paper", c.paper, "-o", nominal, "--truth", truth_file});
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    const json truth = read_json_file(truth_file);

    if (c.kind == "engine") {
        const program_result r = run_program({"engine", raster, "--json"});
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        const json report = parse_report(r.out);
        const json& expected = truth["expected"]["engine"]["full_chart"];
        expect_positions_near(report["edge_info"], expected["edge_info"]);
        ASSERT_TRUE(report.contains("result"));
        expect_all_zero(report["result"]);
    } else {
        // The rendered reference is the nominal chart as well.
        const std::string reference = dir.file("nominal-reference.pgm");
        const program_result r =
            run_program({"dp", reference, raster, "--paper", c.paper, "--steps", "1000,4233,4233", "--json"});
        ASSERT_EQ(r.exit_status, 0) << r.out << r.err;
        const json report = parse_report(r.out);
        expect_positions_near(report["target"]["edge_info"], truth["reference"]["expected"]["dp"]["edge_info"]);
        ASSERT_TRUE(report.contains("result"));
        expect_all_zero(report["result"]);
    }

    // The note is real text, and every word of it lies clear of every probe
    // window of both rows of both tables (the truth lists them all).
    const std::vector<word_box> words = pdf_words(pdf);
    std::string all;
    for (const word_box& w : words) all += w.text + " ";
    for (const char* phrase : {"100 %", "Leading edge", "top edge", "Rear side", "left edge", "FEED: this edge first",
                               "orientation mark", c.kind == "engine" ? "ENGINE" : "DP"}) {
        EXPECT_NE(all.find(phrase), std::string::npos) << phrase << " in: " << all;
    }
    if (c.kind == "dp") {
        for (const char* phrase : {"printed side towards the scanner", "from the glass", "through the DP"}) {
            EXPECT_NE(all.find(phrase), std::string::npos) << phrase << " in: " << all;
        }
    }
    const json& windows = (c.kind == "engine" ? truth : truth["reference"])["windows"];
    ASSERT_GE(windows.size(), 64u);
    constexpr double px_per_pt = 600.0 / 72.0;
    for (const word_box& w : words) {
        for (const json& win : windows) {
            const double x0 = win["window"][0].get<double>(), y0 = win["window"][1].get<double>();
            const double x1 = x0 + win["window"][2].get<double>(), y1 = y0 + win["window"][3].get<double>();
            const bool apart = w.x1 * px_per_pt < x0 || w.x0 * px_per_pt > x1 || w.y1 * px_per_pt < y0 ||
                               w.y0 * px_per_pt > y1;
            EXPECT_TRUE(apart) << "'" << w.text << "' overlaps " << win["table"] << " row " << win["row"]
                               << " entry " << win["entry"];
        }
    }
}

INSTANTIATE_TEST_SUITE_P(BothChartsBothPapers, TimingAdjustChart,
                         testing::Values(chart_case{"engine", "a3"}, chart_case{"engine", "11x17"},
                                         chart_case{"dp", "a3"}, chart_case{"dp", "11x17"}),
                         case_name);

TEST(TimingAdjustChartRaster, PngIsTheNominalChartAt600Dpi) {
    scratch_dir dir;
    const std::string png = dir.file("chart.png");
    const program_result made = run_program({"chart", "engine", "-o", png});
    ASSERT_EQ(made.exit_status, 0) << made.err;
    EXPECT_NE(made.out.find("7015 x 9921 pixels, 600 dpi"), std::string::npos) << made.out;
    const program_result r = run_program({"engine", png, "--json"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const json report = parse_report(r.out);
    expect_all_zero(report["result"]);
}

TEST(TimingAdjustChartOutput, BadOutputsAreUsageErrorsAndLeaveNothing) {
    scratch_dir dir;
    write_file(dir.file("keep.pdf"), "previous");
    struct bad_case {
        std::vector<std::string> args;
        std::string message;
    };
    const std::vector<bad_case> cases{
        {{"chart", "engine", "-o", dir.file("missing/chart.pdf")}, dir.file("missing/chart.pdf")},
        {{"chart", "dp", "-o", dir.file("missing/chart.png")}, dir.file("missing/chart.png")},
        {{"chart", "engine", "-o", dir.file("chart.jpg")}, "unknown output type"},
        {{"chart", "engine", "--paper", "a4", "-o", dir.file("chart.pdf")}, "--paper"},
    };
    for (const bad_case& c : cases) {
        const program_result r = run_program(c.args);
        EXPECT_EQ(r.exit_status, 2) << c.args[3];
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
    }
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"keep.pdf"});
    // An existing file is replaced only by a whole chart.
    ASSERT_EQ(run_program({"chart", "engine", "-o", dir.file("keep.pdf")}).exit_status, 0);
    EXPECT_EQ(read_file(dir.file("keep.pdf")).rfind("%PDF-", 0), 0u);
}

}  // namespace
}  // namespace timing_adjust_tests
