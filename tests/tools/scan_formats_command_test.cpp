// timing-adjust on the rendered charts as machines send them: JPEG from
// cjpeg and Ghostscript, bilevel TIFF from tiffcp and Ghostscript, PDF from
// img2pdf. Lossless files give exactly the positions of the file they were
// made from; lossy and bilevel ones stay within what their format allows.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bad_files.h"
#include "program_run.h"
#include "report_checks.h"
#include "scan_files.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

#define REQUIRE_TOOL(name) \
    if (tool_path(name).empty()) GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)"

json engine_json(const std::string& scan, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"engine", scan, "--json"};
    args.insert(args.end(), more.begin(), more.end());
    const program_result r = run_program(args);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return r.exit_status == 0 ? parse_report(r.out) : json::object();
}

// The same probes, each position within `tenths` tenths of a pixel.
void expect_positions_within(const json& got, const json& want, int tenths) {
    ASSERT_EQ(got["probes"].size(), want["probes"].size());
    for (std::size_t i = 0; i < got["probes"].size(); ++i) {
        const json& g = got["probes"][i];
        const json& w = want["probes"][i];
        ASSERT_EQ(g["entry"], w["entry"]);
        ASSERT_TRUE(g["position_tenths"].is_number()) << g;
        EXPECT_LE(std::abs(g["position_tenths"].get<int>() - w["position_tenths"].get<int>()), tenths)
            << "probe entry " << g["entry"] << ": " << g["position_tenths"] << " against " << w["position_tenths"];
    }
}

void expect_same_analysis(const json& got, const json& want) {
    EXPECT_EQ(got["probes"], want["probes"]);
    EXPECT_EQ(got["edge_info"], want["edge_info"]);
    EXPECT_EQ(got["result"], want["result"]);
}

// The rendered A3 chart's toner is 20 and its paper 240.
constexpr int bilevel_threshold = 130;

TEST(TimingAdjustScanFormats, JpegScansGiveTheGrayScansPositions) {
    REQUIRE_TOOL("cjpeg");
    scratch_dir dir;
    const std::string pgm = chart_file("engine-a3.pgm");
    const json gray = engine_json(pgm);
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"-grayscale", "-quality", "90"},
          std::vector<std::string>{"-grayscale", "-progressive", "-quality", "75"}}) {
        std::string name = "chart";
        for (const std::string& o : options) name += o;
        SCOPED_TRACE(name);
        const std::string jpeg = dir.file(name + ".jpg");
        std::vector<std::string> args = options;
        args.insert(args.end(), {"-outfile", jpeg, pgm});
        run_tool("cjpeg", args);
        const json report = engine_json(jpeg);
        expect_positions_within(report, gray, 2);
        EXPECT_FALSE(report.contains("scan_quality")) << "a gray scan reports as before";
    }
}

TEST(TimingAdjustScanFormats, GhostscriptJpegAtItsStatedResolution) {
    REQUIRE_TOOL("img2pdf");
    REQUIRE_TOOL("gs");
    scratch_dir dir;
    const gray_picture chart = read_pgm(chart_file("engine-a3.pgm"));
    write_gray_png(dir.file("chart.png"), chart.width, chart.height, chart.pixels, 600.0);
    run_tool("img2pdf", {"-o", dir.file("chart.pdf"), dir.file("chart.png")});
    // Rendered at 600 dpi, the page's image lands on the device pixels as it is.
    run_tool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=jpeggray", "-r600", "-dJPEGQ=90",
                    "-sOutputFile=" + dir.file("gs.jpg"), dir.file("chart.pdf")});
    expect_positions_within(engine_json(dir.file("gs.jpg")), engine_json(chart_file("engine-a3.pgm")), 2);
}

TEST(TimingAdjustScanFormats, FlatePdfIsThePngsPixels) {
    REQUIRE_TOOL("img2pdf");
    scratch_dir dir;
    const gray_picture chart = read_pgm(chart_file("engine-a3.pgm"));
    write_gray_png(dir.file("chart.png"), chart.width, chart.height, chart.pixels, 600.0);
    run_tool("img2pdf", {"-o", dir.file("chart.pdf"), dir.file("chart.png")});
    const json pdf = engine_json(dir.file("chart.pdf"));
    expect_same_analysis(pdf, engine_json(dir.file("chart.png")));
    check_engine_report_shape(pdf);
    const json truth = read_json_file(chart_file("engine-a3.json"));
    EXPECT_EQ(pdf["edge_info"], truth["expected"]["engine"]["full_chart"]["edge_info"]);
}

TEST(TimingAdjustScanFormats, BilevelScansAreReportedAndStayWithinHalfAPixel) {
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("img2pdf");
    scratch_dir dir;
    const gray_picture chart = read_pgm(chart_file("engine-a3.pgm"));
    const gray_picture bilevel = thresholded(chart, bilevel_threshold);
    write_gray_png(dir.file("bilevel.png"), bilevel.width, bilevel.height, bilevel.pixels, 600.0);
    write_file(dir.file("bilevel.tif"), bilevel_tiff_bytes(bilevel));
    run_tool("tiffcp", {"-c", "g4", dir.file("bilevel.tif"), dir.file("g4.tif")});
    run_tool("img2pdf", {"-o", dir.file("ccitt.pdf"), dir.file("g4.tif")});

    const json png = engine_json(dir.file("bilevel.png"));
    const json gray = engine_json(chart_file("engine-a3.pgm"));
    for (const char* name : {"bilevel.tif", "g4.tif", "ccitt.pdf"}) {
        SCOPED_TRACE(name);
        const json report = engine_json(dir.file(name));
        expect_same_analysis(report, png);
        expect_positions_within(report, gray, 6);
        EXPECT_EQ(report["scan_quality"], json({{"bilevel", true}, {"expected_accuracy_px", 0.5}}));
        check_engine_report_shape(report);
    }
    // Ghostscript's fax device renders the CCITT page back to the same bits.
    if (!tool_path("gs").empty()) {
        run_tool("gs", {"-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-sDEVICE=tiffg4", "-r600",
                        "-sOutputFile=" + dir.file("gs-g4.tif"), dir.file("ccitt.pdf")});
        expect_same_analysis(engine_json(dir.file("gs-g4.tif")), png);
    }

    const program_result text = run_program({"engine", dir.file("g4.tif")});
    EXPECT_EQ(text.exit_status, 0) << text.err;
    EXPECT_NE(text.out.find("Bilevel     black-and-white scan"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("half a pixel (0.5 px)"), std::string::npos) << text.out;
    const program_result gray_text = run_program({"engine", chart_file("engine-a3.pgm")});
    EXPECT_EQ(gray_text.out.find("Bilevel"), std::string::npos) << "a gray scan reports as before";
}

TEST(TimingAdjustScanFormats, PagesOfOneFile) {
    REQUIRE_TOOL("img2pdf");
    scratch_dir dir;
    const std::vector<std::string> names{"dp-target-reference", "dp-target", "engine-a3"};
    std::vector<std::string> args{"-o", dir.file("three.pdf")};
    for (const std::string& name : names) {
        const gray_picture p = read_pgm(chart_file(name + ".pgm"));
        write_gray_png(dir.file(name + ".png"), p.width, p.height, p.pixels, 600.0);
        args.push_back(dir.file(name + ".png"));
    }
    run_tool("img2pdf", args);
    const std::string pdf = dir.file("three.pdf");

    // engine --page N reads that page and says which it read.
    const json page3 = engine_json(pdf, {"--page", "3"});
    expect_same_analysis(page3, engine_json(chart_file("engine-a3.pgm")));
    EXPECT_EQ(page3["page"], 3);
    const program_result text = run_program({"engine", pdf, "--page", "3"});
    EXPECT_NE(text.out.find("three.pdf, page 3 ("), std::string::npos) << text.out;
    EXPECT_FALSE(engine_json(chart_file("engine-a3.pgm")).contains("page")) << "page 1 reports as before";

    const program_result past = run_program({"engine", pdf, "--page", "4", "--json"});
    EXPECT_EQ(past.exit_status, 2);
    EXPECT_EQ(past.out, "");
    EXPECT_EQ(count_lines(past.err), 1) << past.err;
    EXPECT_NE(past.err.find("page 4 asked for, but the file holds 3 pages"), std::string::npos) << past.err;
    EXPECT_NE(past.err.find(pdf), std::string::npos) << past.err;

    // dp with one file: page 1 the reference, page 2 the target.
    run_tool("img2pdf", {"-o", dir.file("pair.pdf"), dir.file("dp-target-reference.png"), dir.file("dp-target.png")});
    const std::vector<std::string> dp_options{"--paper", "a3", "--steps", "1000,4233,4233", "--json"};
    std::vector<std::string> one{"dp", dir.file("pair.pdf")};
    one.insert(one.end(), dp_options.begin(), dp_options.end());
    std::vector<std::string> two{"dp", chart_file("dp-target-reference.pgm"), chart_file("dp-target.pgm")};
    two.insert(two.end(), dp_options.begin(), dp_options.end());
    const program_result r1 = run_program(one);
    const program_result r2 = run_program(two);
    ASSERT_EQ(r1.exit_status, 0) << r1.err;
    ASSERT_EQ(r2.exit_status, 0) << r2.err;
    const json from_pages = parse_report(r1.out);
    const json from_files = parse_report(r2.out);
    EXPECT_EQ(from_pages["result"], from_files["result"]);
    EXPECT_EQ(from_pages["reference"]["probes"], from_files["reference"]["probes"]);
    EXPECT_EQ(from_pages["target"]["probes"], from_files["target"]["probes"]);
    EXPECT_EQ(from_pages["target"]["scan"], dir.file("pair.pdf"));
    EXPECT_EQ(from_pages["target"]["page"], 2);
    EXPECT_FALSE(from_pages["reference"].contains("page"));

    // One file of one page cannot be both charts.
    std::vector<std::string> single{"dp", chart_file("dp-target.pgm")};
    single.insert(single.end(), dp_options.begin(), dp_options.end());
    const program_result r3 = run_program(single);
    EXPECT_EQ(r3.exit_status, 2);
    EXPECT_EQ(r3.out, "");
    EXPECT_EQ(count_lines(r3.err), 1) << r3.err;
    EXPECT_NE(r3.err.find("page 2 asked for"), std::string::npos) << r3.err;
}

// qpdf and the libraries behind it are loaded only for a PDF: a copy of the
// program without the PDF module beside it reads every other scan, and a PDF
// gives one line saying what is missing.
TEST(TimingAdjustScanFormats, PdfModuleIsNeededOnlyForPdfScans) {
    REQUIRE_TOOL("img2pdf");
    scratch_dir dir;
    const std::string copy = program_without_modules(dir);
    const gray_picture chart = read_pgm(chart_file("engine-a3.pgm"));
    write_gray_png(dir.file("chart.png"), chart.width, chart.height, chart.pixels, 600.0);
    run_tool("img2pdf", {"-o", dir.file("chart.pdf"), dir.file("chart.png")});

    const program_result png = run_program_at(copy, {"engine", dir.file("chart.png"), "--json"});
    EXPECT_EQ(png.exit_status, 0) << png.err;
    const program_result pdf = run_program_at(copy, {"engine", dir.file("chart.pdf"), "--json"});
    EXPECT_EQ(pdf.exit_status, 2);
    EXPECT_EQ(pdf.out, "");
    EXPECT_EQ(count_lines(pdf.err), 1) << pdf.err;
    EXPECT_NE(pdf.err.find("timing-adjust-pdf.so"), std::string::npos) << pdf.err;
    EXPECT_NE(pdf.err.find(dir.file("chart.pdf")), std::string::npos) << pdf.err;

    // The program itself does not start with qpdf.
    if (!tool_path("ldd").empty()) {
        const std::string libraries = run_program_at(tool_path("ldd"), {program_path()}).out;
        EXPECT_EQ(libraries.find("libqpdf"), std::string::npos) << libraries;
    }
}

}  // namespace
}  // namespace timing_adjust_tests
