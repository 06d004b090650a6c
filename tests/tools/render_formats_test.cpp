// timing-adjust render in the formats scanners send: JPEG, bilevel PNG and
// TIFF, PDF, and a DP pair as one file of two pages. Each file is checked by
// the tools of its format's own project, then analysed by the command.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

// Splits on runs of whitespace, so leading, trailing or repeated spaces add no empty words, and a
// blank line gives an empty vector.
std::vector<std::string> words_of(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// One image of pdfimages -list.
struct listed_image {
    // page is the page number pdfimages prints, counted from 1; zero here means only that the
    // field was never filled.
    int page = 0;
    int width = 0, height = 0;
    std::string color;
    int bpc = 0;
    int x_ppi = 0, y_ppi = 0;
};

// Lines before the first line that starts with "---" are pdfimages' header and are skipped. After
// it, each row with at least 14 words becomes one record built from columns 0, 3, 4, 5, 7, 12 and
// 13. A failed run is recorded but parsing still goes on, so an empty listing reaches the caller
// as an empty vector and fails its size check.
std::vector<listed_image> pdf_images(const std::string& pdf) {
    const program_result r = run_program_at(PDFIMAGES_PROGRAM, {"-list", pdf});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    std::istringstream in(r.out);
    std::vector<listed_image> images;
    bool table = false;
    for (std::string line; std::getline(in, line);) {
        // rfind with position 0 can only match at the very start, so this is a prefix test.
        if (line.rfind("---", 0) == 0) {
            table = true;
            continue;
        }
        if (!table) continue;
        const std::vector<std::string> w = words_of(line);
        // Shorter lines are skipped rather than read, so a short row never reaches std::stoi with
        // an index past the end.
        if (w.size() < 14) continue;
        // page num type width height color comp bpc enc interp object ID x-ppi y-ppi ...
        images.push_back({std::stoi(w[0]), std::stoi(w[3]), std::stoi(w[4]), w[5], std::stoi(w[7]),
                          std::stoi(w[12]), std::stoi(w[13])});
    }
    return images;
}

// Both the exit status and qpdf's success sentence must hold; a zero exit whose text lacks that
// sentence still fails.
void expect_qpdf_check_passes(const std::string& pdf) {
    const program_result r = run_program_at(QPDF_PROGRAM, {"--check", pdf});
    EXPECT_EQ(r.exit_status, 0) << r.out << r.err;
    EXPECT_NE(r.out.find("No syntax or stream encoding errors found"), std::string::npos) << r.out;
}

// Flattens a result into twelve integers in this order: main_scale, sub_scale, timing, center,
// angle[0..3], margin[0..3]. Each value is converted to int, so it suits only a full result in
// which none of these is null.
std::vector<int> engine_fields(const json& r) {
    std::vector<int> f{r["main_scale"], r["sub_scale"], r["timing"], r["center"]};
    for (int i = 0; i < 4; ++i) f.push_back(r["angle"][i]);
    for (int i = 0; i < 4; ++i) f.push_back(r["margin"][i]);
    return f;
}

// A size mismatch stops the helper; otherwise each field may differ by at most 1. For example, got
// 12 against want 13 passes, while 11 against 13 fails and is reported as "field i" in
// engine_fields order.
void expect_within_one(const std::vector<int>& got, const std::vector<int>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_LE(std::abs(got[i] - want[i]), 1) << what << " field " << i;
}

// parse_report also saves the output for the schema check, so every engine run made here is
// checked against the schema as well.
json engine_report(const std::string& scan) {
    const program_result r = run_program({"engine", scan, "--json"});
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return parse_report(r.out);
}

// Render options shared by the first two tests, so that each format is rendered from the same
// chart parameters.
const std::vector<std::string> chart_options{"--dv-mm", "0.8", "--du-mm", "-0.6", "--skew-mrad", "0.7",
                                             "--blur", "1", "--noise", "1.5", "--toner", "25", "--paper-level",
                                             "235"};

// args is taken by value and returned with more appended, so nested calls stack base, shared and
// per-case options in that order.
std::vector<std::string> with(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A gray PDF holds the scan as its one image at 600 dpi, and the command
// finds in it exactly what it finds in the PNG of the same scan.
TEST(TimingAdjustRenderFormats, GrayPdfIsThePngScanOnAPage) {
    scratch_dir dir;
    // The PNG is rendered first, with the same options, to serve as the reference for the PDF.
    ASSERT_EQ(run_program(with({"render", "engine", "-o", dir.file("e.png")}, chart_options)).exit_status, 0);
    const program_result r = run_program(with({"render", "engine", "-o", dir.file("e.pdf")}, chart_options));
    ASSERT_EQ(r.exit_status, 0) << r.err;
    expect_qpdf_check_passes(dir.file("e.pdf"));
    const std::vector<listed_image> images = pdf_images(dir.file("e.pdf"));
    ASSERT_EQ(images.size(), 1u);
    // 7015 / 600 × 25.4 ≈ 297 mm and 9921 / 600 × 25.4 ≈ 420 mm, so with no --paper option the
    // page is 297 × 420 mm.
    EXPECT_EQ(images[0].width, 7015);
    EXPECT_EQ(images[0].height, 9921);
    EXPECT_EQ(images[0].color, "gray");
    EXPECT_EQ(images[0].bpc, 8);
    EXPECT_EQ(images[0].x_ppi, 600);
    EXPECT_EQ(images[0].y_ppi, 600);
    const json from_pdf = engine_report(dir.file("e.pdf"));
    const json from_png = engine_report(dir.file("e.png"));
    // Exact equality, not a tolerance: the PDF must yield the same edges and numbers as the PNG.
    EXPECT_EQ(from_pdf["edge_info"], from_png["edge_info"]);
    EXPECT_EQ(from_pdf["result"], from_png["result"]);
}

// Bilevel and JPEG scans, each read by its format's own tools, analyse
// within one step of the truth.
TEST(TimingAdjustRenderFormats, BilevelAndJpegScansFollowTheTruth) {
    scratch_dir dir;
    struct render_case {
        const char* file;
        std::vector<std::string> options;
    };
    const std::vector<render_case> cases{
        {"b.pdf", {"--bilevel", "diffuse", "--paper", "11x17"}},
        {"b.tif", {"--bilevel", "threshold"}},
        {"b.png", {"--bilevel", "diffuse"}},
        {"j.jpg", {"--quality", "75", "--paper", "11x17"}},
    };
    for (const render_case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string scan = dir.file(c.file);
        // The truth file sits next to the scan under the same name with ".json" added.
        const std::string truth = scan + ".json";
        const program_result r =
            run_program(with(with({"render", "engine", "-o", scan, "--truth", truth}, chart_options), c.options));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        const std::string name = c.file;
        // b.png gets no format check of its own here; it is only analysed.
        if (name == "b.pdf") {
            expect_qpdf_check_passes(scan);
            const std::vector<listed_image> images = pdf_images(scan);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0].bpc, 1);
            // 6600 / 600 = 11 inches, the short side of 11x17 paper.
            EXPECT_EQ(images[0].width, 6600);
            EXPECT_EQ(images[0].x_ppi, 600);
            EXPECT_EQ(images[0].y_ppi, 600);
        } else if (name == "b.tif") {
            const program_result info = run_program_at(TIFFINFO_PROGRAM, {scan});
            EXPECT_EQ(info.exit_status, 0) << info.err;
            // Each substring is looked for on its own, so the order of the lines in tiffinfo's
            // output does not matter.
            EXPECT_NE(info.out.find("CCITT Group 4"), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("min-is-white"), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("Bits/Sample: 1"), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("Resolution: 600, 600 pixels/inch"), std::string::npos) << info.out;
        } else if (name == "j.jpg") {
            const program_result info = run_program_at(RDJPGCOM_PROGRAM, {"-verbose", scan});
            EXPECT_EQ(info.exit_status, 0) << info.err;
            // 6600 × 10200 at 600 ppi is 11 × 17 inches, which also confirms that --paper was
            // applied to the JPEG.
            EXPECT_NE(info.out.find("6600w * 10200h, 1 color components, 8 bits"), std::string::npos) << info.out;
        }
        const json report = engine_report(scan);
        // Stops on a nonzero code before engine_fields, which needs every result field to be a
        // number.
        ASSERT_EQ(report["code"], 0);
        const json want = read_json_file(truth)["expected"]["engine"]["full_chart"];
        expect_within_one(engine_fields(report["result"]), engine_fields(want["result"]), c.file);
    }
}

// A DP pair in one file: reference on page 1, target on page 2, read back by
// `dp FILE`.
TEST(TimingAdjustRenderFormats, DpPairInOneFileOfTwoPages) {
    scratch_dir dir;
    struct pair_case {
        const char* file;
        std::vector<std::string> options;
    };
    const std::vector<pair_case> cases{
        {"pair.pdf", {}},
        {"pair.tif", {"--bilevel", "threshold", "--paper", "11x17"}},
    };
    for (const pair_case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string pair = dir.file(c.file);
        const std::string truth = pair + ".json";
        // The steps string is passed again to the dp command below, so the scale of the rendered
        // truth and of the analysis agree.
        const program_result r = run_program(with(with({"render", "dp", "-o", pair, "--two-pages", "--truth", truth,
                                                        "--steps", "1000,4233,4233", "--dv-mm", "0.9", "--du-mm",
                                                        "0.4", "--blur", "1", "--toner", "25", "--paper-level", "235"},
                                                       {}),
                                                  c.options));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        // Inserting at index 4 turns "pair.pdf" into "pair-reference.pdf" and "pair.tif" into
        // "pair-reference.tif", the name a separate reference file would have.
        EXPECT_FALSE(file_exists(dir.file(std::string(c.file).replace(4, 0, "-reference")))) << "no second file";
        // Must match the paper used to render: the PDF case passes no --paper, so it gets the 297
        // × 420 mm default, and the TIFF case passes 11x17.
        const std::string paper = c.options.empty() ? "a3" : "11x17";
        if (std::string(c.file) == "pair.pdf") {
            expect_qpdf_check_passes(pair);
            const std::vector<listed_image> images = pdf_images(pair);
            ASSERT_EQ(images.size(), 2u);
            EXPECT_EQ(images[0].page, 1);
            EXPECT_EQ(images[1].page, 2);
            for (const listed_image& i : images) EXPECT_EQ(i.x_ppi, 600);
        } else {
            const program_result info = run_program_at(TIFFINFO_PROGRAM, {pair});
            EXPECT_EQ(info.exit_status, 0) << info.err;
            std::size_t directories = 0;
            // Counts each occurrence once by restarting one character past the last match; one
            // directory per page gives 2 for the pair.
            for (std::size_t at = info.out.find("TIFF Directory"); at != std::string::npos;
                 at = info.out.find("TIFF Directory", at + 1)) {
                ++directories;
            }
            EXPECT_EQ(directories, 2u) << info.out;
        }
        const program_result dp = run_program({"dp", pair, "--paper", paper, "--steps", "1000,4233,4233", "--json"});
        ASSERT_EQ(dp.exit_status, 0) << dp.err;
        const json report = parse_report(dp.out);
        const json want = read_json_file(truth)["expected"]["result"];
        // Only the three values a DP result carries are compared, each within one unit.
        expect_within_one({report["result"]["sub_scale"], report["result"]["timing"], report["result"]["center"]},
                          {want["sub_scale"], want["timing"], want["center"]}, c.file);
    }
}

// Colour planes out of register are written as RGB in every format that
// takes it, as the format's own tools read it; a DP pair's two pages too.
TEST(TimingAdjustRenderFormats, MisregisteredPlanesAreWrittenRgb) {
    scratch_dir dir;
    // 1754 / 150 × 25.4 ≈ 297 mm and 2481 / 150 × 25.4 ≈ 420 mm, the same default page as at 600
    // dpi.
    const std::vector<std::string> colour{"--misregister-dx-px", "2", "--misregister-dy-px", "-1", "--dpi", "150"};
    for (const char* file : {"c.png", "c.tif", "c.jpg", "c.pdf"}) {
        SCOPED_TRACE(file);
        const std::string scan = dir.file(file);
        const program_result r = run_program(with({"render", "engine", "-o", scan}, colour));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        EXPECT_NE(r.out.find("(1754 x 2481 pixels, RGB, 150 dpi)"), std::string::npos) << r.out;
        const std::string name = file;
        if (name == "c.png") {
            // In a PNG, the 8-byte signature and then IHDR's length (4), type (4), width (4) and
            // height (4) put the bit depth at byte 24 and the colour type at byte 25; colour type
            // 2 is truecolour RGB.
            const std::string bytes = read_file(scan);
            // Guards the indexing below against a truncated file.
            ASSERT_GT(bytes.size(), 26u);
            EXPECT_EQ(bytes[24], 8) << "bit depth";
            EXPECT_EQ(bytes[25], 2) << "colour type RGB";
        } else if (name == "c.tif") {
            const program_result info = run_program_at(TIFFINFO_PROGRAM, {scan});
            EXPECT_EQ(info.exit_status, 0) << info.err;
            EXPECT_NE(info.out.find("Samples/Pixel: 3"), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("RGB color"), std::string::npos) << info.out;
            EXPECT_NE(info.out.find("Resolution: 150, 150 pixels/inch"), std::string::npos) << info.out;
        } else if (name == "c.jpg") {
            const program_result info = run_program_at(RDJPGCOM_PROGRAM, {"-verbose", scan});
            EXPECT_EQ(info.exit_status, 0) << info.err;
            EXPECT_NE(info.out.find("1754w * 2481h, 3 color components, 8 bits"), std::string::npos) << info.out;
        } else {
            expect_qpdf_check_passes(scan);
            const std::vector<listed_image> images = pdf_images(scan);
            ASSERT_EQ(images.size(), 1u);
            EXPECT_EQ(images[0].color, "rgb");
            EXPECT_EQ(images[0].x_ppi, 150);
        }
    }
    const std::string pair = dir.file("pair.tif");
    ASSERT_EQ(run_program(with({"render", "dp", "-o", pair, "--two-pages"}, colour)).exit_status, 0);
    const program_result info = run_program_at(TIFFINFO_PROGRAM, {pair});
    // Each page's directory prints its own Samples/Pixel line, so two matches mean both pages are
    // RGB.
    std::size_t rgb_pages = 0;
    for (std::size_t at = info.out.find("Samples/Pixel: 3"); at != std::string::npos;
         at = info.out.find("Samples/Pixel: 3", at + 1)) {
        ++rgb_pages;
    }
    EXPECT_EQ(rgb_pages, 2u) << info.out;
}

// A photograph states no resolution, in each format that can leave it out.
TEST(TimingAdjustRenderFormats, PhotographStatesNoResolution) {
    scratch_dir dir;
    const std::vector<std::string> photo{"--perspective-deg", "15", "--background", "40", "--bed", "5", "--dpi",
                                         "150"};
    for (const char* file : {"p.png", "p.tif", "p.jpg", "p.pgm"}) {
        SCOPED_TRACE(file);
        const std::string scan = dir.file(file);
        const std::string truth = scan + ".json";
        const program_result r = run_program(with({"render", "engine", "-o", scan, "--truth", truth}, photo));
        ASSERT_EQ(r.exit_status, 0) << r.err;
        // The message must say that no resolution is stated, even though --dpi 150 was passed to
        // the render.
        EXPECT_NE(r.out.find("pixels, no resolution stated)"), std::string::npos) << r.out;
        const json image = read_json_file(truth)["defects"]["written_image"];
        // The truth records the written image's dpi as null, matching what the file states.
        EXPECT_TRUE(image["dpi"].is_null());
        const std::string bytes = read_file(scan);
        const std::string name = file;
        if (name == "p.png") {
            // pHYs is the PNG chunk that holds physical pixel density; here it must not appear
            // anywhere in the file bytes.
            EXPECT_EQ(bytes.find("pHYs"), std::string::npos);
        } else if (name == "p.tif") {
            const program_result info = run_program_at(TIFFINFO_PROGRAM, {scan});
            EXPECT_EQ(info.exit_status, 0) << info.err;
            EXPECT_EQ(info.out.find("Resolution"), std::string::npos) << info.out;
        } else if (name == "p.jpg") {
            // JFIF APP0: FF D8 FF E0, length, "JFIF\0", version, then the units: 0, none.
            ASSERT_GT(bytes.size(), 20u);
            // The offsets follow from SOI (2 bytes), the APP0 marker (2) and the length (2), which
            // put the identifier at 6..10; the two version bytes at 11..12 then put the units byte
            // at 13.
            EXPECT_EQ(bytes.substr(6, 5), std::string("JFIF\0", 5));
            EXPECT_EQ(bytes[13], 0);
        } else {
            EXPECT_EQ(bytes.rfind("P5\n", 0), 0u);
            EXPECT_EQ(bytes.find("dpi"), std::string::npos);
            // The width is the first header field after "P5\n". For example, a width of 1754 must
            // appear as the characters "1754" at bytes 3..6.
            EXPECT_EQ(bytes.substr(3, std::to_string(image["width"].get<int>()).size()),
                      std::to_string(image["width"].get<int>()));
        }
    }
}

}  // namespace
}  // namespace timing_adjust_tests
