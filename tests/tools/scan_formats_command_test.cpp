// timing-adjust on the rendered charts as machines send them: JPEG from
// cjpeg and Ghostscript, bilevel TIFF from tiffcp and Ghostscript, PDF from
// img2pdf. Lossless files give exactly the positions of the file they were
// made from; lossy and bilevel ones stay within what their format allows.
#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bad_files.h"
#include "pdf_builder.h"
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

// Where a viewer shows the file's pixel (i, j) of a fw x fh image under
// TIFF's and EXIF's Orientation: which side of the picture shown the file's
// row 0 is, and which its column 0.
std::pair<int, int> shown_of(int orientation, int i, int j, int fw, int fh) {
    switch (orientation) {
        case 1: return {i, j};                    // row 0 top, column 0 left
        case 2: return {fw - 1 - i, j};           // row 0 top, column 0 right
        case 3: return {fw - 1 - i, fh - 1 - j};  // row 0 bottom, column 0 right
        case 4: return {i, fh - 1 - j};           // row 0 bottom, column 0 left
        case 5: return {j, i};                    // row 0 left, column 0 top
        case 6: return {fh - 1 - j, i};           // row 0 right, column 0 top
        case 7: return {fh - 1 - j, fw - 1 - i};  // row 0 right, column 0 bottom
        default: return {j, fw - 1 - i};          // 8: row 0 left, column 0 bottom
    }
}

// The rows a file holds that show as the picture under the orientation.
gray_picture file_rows(const gray_picture& shown, int orientation) {
    gray_picture f;
    f.width = orientation >= 5 ? shown.height : shown.width;
    f.height = orientation >= 5 ? shown.width : shown.height;
    f.pixels.resize(shown.pixels.size());
    for (int j = 0; j < f.height; ++j) {
        for (int i = 0; i < f.width; ++i) {
            const auto s = shown_of(orientation, i, j, f.width, f.height);
            f.pixels[std::size_t(j) * std::size_t(f.width) + std::size_t(i)] =
                shown.pixels[std::size_t(s.second) * std::size_t(shown.width) + std::size_t(s.first)];
        }
    }
    return f;
}

// An uncompressed 8-bit gray TIFF of one strip at 600 dpi stating the
// orientation, little-endian, written field by field.
std::string oriented_tiff_bytes(const gray_picture& rows, int orientation) {
    std::string out = "II*";
    out += '\0';
    const auto u16 = [&](unsigned v) { out += {char(v & 0xFF), char(v >> 8)}; };
    const auto u32 = [&](unsigned v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    };
    const unsigned entries = 13, rationals = 8 + 2 + entries * 12 + 4, data = rationals + 16;
    u32(8);
    u16(entries);
    const auto entry = [&](unsigned tag, unsigned type, unsigned value) {
        u16(tag);
        u16(type);
        u32(1);
        if (type == 3) {
            u16(value);
            u16(0);
        } else {
            u32(value);
        }
    };
    entry(256, 4, unsigned(rows.width));
    entry(257, 4, unsigned(rows.height));
    entry(258, 3, 8);
    entry(259, 3, 1);
    entry(262, 3, 1);
    entry(273, 4, data);
    entry(274, 3, unsigned(orientation));
    entry(277, 3, 1);
    entry(278, 4, unsigned(rows.height));
    entry(279, 4, unsigned(rows.pixels.size()));
    entry(282, 5, rationals);
    entry(283, 5, rationals + 8);
    entry(296, 3, 2);
    u32(0);
    for (int k = 0; k < 2; ++k) {
        u32(600);
        u32(1);
    }
    out.append(rows.pixels.begin(), rows.pixels.end());
    return out;
}

// An APP1 EXIF block whose first directory states the orientation.
std::string exif_orientation_block(int orientation) {
    std::string tiff = std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    tiff += {char(orientation), '\0', '\0', '\0', '\0', '\0', '\0', '\0'};
    const std::string data = std::string("Exif\0\0", 6) + tiff;
    const std::size_t length = data.size() + 2;
    return std::string("\xFF\xE1", 2) + char(length >> 8) + char(length & 0xFF) + data;
}

std::string deflated(const std::vector<std::uint8_t>& bytes) {
    uLongf size = compressBound(static_cast<uLong>(bytes.size()));
    std::string out(size, '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &size, bytes.data(), static_cast<uLong>(bytes.size()), 6), Z_OK);
    out.resize(size);
    return out;
}

// A PDF page of page_width x page_height pixels at 600 dpi drawing the rows
// as a Flate image with the matrix's first four numbers (in 600-dpi pixels;
// the image is moved onto the page), stating /Rotate rotate when not empty.
std::string oriented_pdf_bytes(const gray_picture& rows, int page_width, int page_height, int a, int b, int c, int d,
                               const std::string& rotate) {
    const double s = 72.0 / 600.0;
    const auto n = [&](double v) { return std::to_string(v * s); };
    const double e = std::max({0, -a, -c, -a - c}), f = std::max({0, -b, -d, -b - d});
    std::vector<std::string> objects = tovelandrix::testing::one_page_pdf(
        page_width * s, page_height * s,
        "q " + n(a) + " " + n(b) + " " + n(c) + " " + n(d) + " " + n(e) + " " + n(f) + " cm /Im Do Q", "/Im 5 0 R",
        {tovelandrix::testing::pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(rows.width) +
                                              " /Height " + std::to_string(rows.height) +
                                              " /ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /FlateDecode",
                                          deflated(rows.pixels))});
    if (!rotate.empty()) objects[2].replace(objects[2].find("/Type /Page "), 12, "/Type /Page /Rotate " + rotate + " ");
    return tovelandrix::testing::pdf_file(objects);
}

// A scan turned or mirrored in its file, with the tag or the drawing that
// shows it upright, gives the upright scan's numbers: TIFF's Orientation,
// a PDF image drawn mirrored, a PDF page's /Rotate, and (lossy, so within
// what JPEG allows) a JPEG's EXIF orientation.
TEST(TimingAdjustScanFormats, ScansShownUprightGiveTheUprightScansNumbers) {
    scratch_dir dir;
    const gray_picture chart = read_pgm(chart_file("engine-a3.pgm"));
    const json upright = engine_json(chart_file("engine-a3.pgm"));
    const int w = chart.width, h = chart.height;

    const gray_picture turned = file_rows(chart, 6);  // turned a quarter counter-clockwise
    write_file(dir.file("turned.tif"), oriented_tiff_bytes(turned, 6));
    write_file(dir.file("upside-down.tif"), oriented_tiff_bytes(file_rows(chart, 3), 3));
    const gray_picture mirrored = file_rows(chart, 2);
    // Drawn mirrored: the image's x runs right to left.
    write_file(dir.file("mirrored.pdf"), oriented_pdf_bytes(mirrored, w, h, -w, 0, 0, h, ""));
    // Drawn upright on a page turned the other way, which /Rotate turns back.
    write_file(dir.file("rotate.pdf"), oriented_pdf_bytes(turned, h, w, h, 0, 0, w, "90"));
    for (const char* name : {"turned.tif", "upside-down.tif", "mirrored.pdf", "rotate.pdf"}) {
        SCOPED_TRACE(name);
        expect_same_analysis(engine_json(dir.file(name)), upright);
    }

    REQUIRE_TOOL("cjpeg");
    {
        std::ofstream out(dir.file("turned.pgm"), std::ios::binary);
        out << "P5\n" << turned.width << " " << turned.height << "\n255\n";
        out.write(reinterpret_cast<const char*>(turned.pixels.data()), std::streamsize(turned.pixels.size()));
    }
    run_tool("cjpeg", {"-grayscale", "-quality", "90", "-outfile", dir.file("plain.jpg"), dir.file("turned.pgm")});
    const std::string plain = read_file(dir.file("plain.jpg"));
    write_file(dir.file("exif.jpg"), plain.substr(0, 2) + exif_orientation_block(6) + plain.substr(2));
    expect_positions_within(engine_json(dir.file("exif.jpg")), upright, 2);
}

// A chart on a dark bed, tilted, stored turned a quarter in a Flate PDF
// image drawn turned back: its sheet is found where the upright scan's is,
// and the numbers are the upright scan's.
TEST(TimingAdjustScanFormats, ASheetOnABedStoredTurnedIsFoundAsUpright) {
    scratch_dir dir;
    const program_result rendered = run_program(
        {"render", "engine", "--bed", "10", "--tilt-deg", "1.5", "--background", "30", "-o", dir.file("bed.pgm")});
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    const gray_picture bed = read_pgm(dir.file("bed.pgm"));
    const json upright = engine_json(dir.file("bed.pgm"));
    // Column 0 of the file down the picture's top, its row 0 at the right.
    write_file(dir.file("turned.pdf"), oriented_pdf_bytes(file_rows(bed, 6), bed.width, bed.height, 0, -bed.height,
                                                          bed.width, 0, ""));
    const json turned = engine_json(dir.file("turned.pdf"));
    // The same place, at the same resolution: the PDF states it where the
    // PGM does not.
    json turned_place = turned["placement"], upright_place = upright["placement"];
    EXPECT_EQ(turned_place["dpi_source"], "file");
    turned_place.erase("dpi_source");
    upright_place.erase("dpi_source");
    EXPECT_EQ(turned_place, upright_place);
    EXPECT_EQ(upright_place["frame"], "sheet found");
    expect_same_analysis(turned, upright);
}

}  // namespace
}  // namespace timing_adjust_tests
