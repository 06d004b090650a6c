// Writing scans, the printable chart and the sidecar: files that state 600
// dpi and read back pixel for pixel, and clear errors with nothing left
// behind when a file cannot be written.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "image_pixels.h"
#include "chart_synth.h"

namespace tovelandrix::host {
namespace {

namespace fs = std::filesystem;

// Each test gets its own fresh temporary folder, so entries() counts only what that test's writes
// left behind.
class OutputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the trailing six X characters in place, which is why it is given the
        // data of a mutable string.
        std::string pattern = (fs::temp_directory_path() / "synth-out-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const std::string& name) const { return (dir_ / name).string(); }
    // Counts every entry in the folder, files and folders alike, without descending into them.
    std::size_t entries() const {
        std::size_t n = 0;
        for (auto it = fs::directory_iterator(dir_); it != fs::directory_iterator(); ++it) ++n;
        return n;
    }

    fs::path dir_;
};

// Fills one channel with (7x + 13y) mod 256, which varies along both axes so a transposed or
// shifted read-back shows up; pixel (2, 1) holds 27.
raster gradient(int w, int h) {
    raster r;
    r.width = w;
    r.height = h;
    r.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) r.row(y)[x] = static_cast<std::uint8_t>((x * 7 + y * 13) % 256);
    }
    return r;
}

// Reads the whole file as bytes; a file that cannot be opened gives an empty string, not an error.
std::string slurp(const std::string& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The printable chart's note leaves cairo's and fontconfig's font caches
// behind; they go when the tests are done, so that a leak checker sees a
// clean exit.
class drawing_caches : public ::testing::Environment {
public:
    void TearDown() override { release_printable_chart_caches(); }
};
// Registered at namespace scope, so googletest owns the environment and runs its TearDown once
// after all tests.
const ::testing::Environment* const caches = ::testing::AddGlobalTestEnvironment(new drawing_caches);

TEST_F(OutputFiles, EveryFormatReadsBackAs600DpiWithTheSamePixels) {
    const raster r = gradient(37, 23);
    for (const char* name : {"scan.png", "scan.tif", "scan.pgm"}) {
        SCOPED_TRACE(name);
        write_image(r, path(name), image_format_from_path(name));
        // The loader refuses a stated resolution other than 600 dpi unless told otherwise.
        const std::shared_ptr<const gray_image> back = load_gray_image(path(name));
        ASSERT_EQ(back->width(), 37);
        ASSERT_EQ(back->height(), 23);
        for (int y = 0; y < 23; ++y) {
            for (int x = 0; x < 37; ++x) ASSERT_EQ(testing_support::pixel(*back, x, y), r.at(x, y)) << x << "," << y;
        }
    }
    // Exactly the three finished files: a temporary left behind by any writer would raise the
    // count.
    EXPECT_EQ(entries(), 3u);  // no temporary files left
    const std::string png = slurp(path("scan.png"));
    // The chunk name is found by byte search; the nine bytes after it hold the two per-metre
    // counts and the unit byte.
    const std::size_t phys = png.find("pHYs");
    ASSERT_NE(phys, std::string::npos);
    // 23622 px/m (0x00005C46) both ways, unit metre.
    EXPECT_EQ(png.substr(phys + 4, 9), std::string("\x00\x00\x5C\x46\x00\x00\x5C\x46\x01", 9));
    // rfind at position 0 checks that the file begins with this header, with the resolution as a
    // comment line before width, height and maximum value.
    EXPECT_EQ(slurp(path("scan.pgm")).rfind("P5\n# 600 dpi\n37 23\n255\n", 0), 0u);
}

TEST_F(OutputFiles, GrayImageAndRasterWriteTheSameFile) {
    const raster r = gradient(16, 9);
    // The same pixels as a gray_image, so both write_image overloads must produce byte-identical
    // files.
    const auto image = gray_image::from_pixels(16, 9, r.pixels);
    write_image(r, path("a.pgm"), image_format::pgm);
    write_image(*image, path("b.pgm"), image_format::pgm);
    EXPECT_EQ(slurp(path("a.pgm")), slurp(path("b.pgm")));
}

TEST_F(OutputFiles, UnwritablePathsFailClearlyAndLeaveNothing) {
    const raster r = gradient(8, 8);
    const std::string missing = path("no-such-folder/scan.png");
    for (image_format f : {image_format::png, image_format::tiff, image_format::pgm}) {
        try {
            write_image(r, missing, f);
            ADD_FAILURE() << "wrote into a missing folder";
        } catch (const output_file_error& e) {
            // The message must name the path that could not be written.
            EXPECT_NE(std::string(e.what()).find(missing), std::string::npos) << e.what();
        }
    }
    // A folder in the way of the final name: the rename fails, the temporary file goes.
    fs::create_directory(path("taken.png"));
    EXPECT_THROW(write_image(r, path("taken.png"), image_format::png), output_file_error);
    EXPECT_THROW(write_printable_pdf(chart_kind::dp, paper::a3, path("taken.png")), output_file_error);
    EXPECT_THROW(write_json_file(nlohmann::json{{"a", 1}}, path("taken.png")), output_file_error);
    // The one remaining entry is the blocking folder: none of the three writers left a temporary
    // beside it.
    EXPECT_EQ(entries(), 1u);
    // An unknown extension is refused as an invalid chart, not as an output file error.
    EXPECT_THROW(write_image(r, path("scan.bmp"), image_format_from_path("scan.bmp")), invalid_chart_error);
}

TEST_F(OutputFiles, RefusedImagesLeaveThePreviousFile) {
    const raster r = gradient(8, 8);
    write_image(r, path("keep.pgm"), image_format::pgm);
    const std::string before = slurp(path("keep.pgm"));
    // A default raster has no pixels; it and a raster with too few pixels are both refused without
    // replacing the existing file.
    raster empty;
    EXPECT_THROW(write_image(empty, path("keep.pgm"), image_format::pgm), output_file_error);
    raster short_of_pixels = gradient(8, 8);
    short_of_pixels.pixels.resize(10);
    EXPECT_THROW(write_image(short_of_pixels, path("keep.pgm"), image_format::png), output_file_error);
    // The earlier file is unchanged byte for byte, even though the second refused write asked for
    // PNG under a .pgm name.
    EXPECT_EQ(slurp(path("keep.pgm")), before);
    EXPECT_EQ(entries(), 1u);
}

TEST_F(OutputFiles, PrintableChartIsOnePageOfThePaperSize) {
    struct paper_case {
        paper p;
        double w_pt, h_pt;
    };
    // A3 is 297 by 420 mm, at 72 points per 25.4 mm about 841.89 by 1190.55 points; ledger is 11
    // by 17 inches, 792 by 1224 points.
    const paper_case cases[] = {{paper::a3, 297 * 72 / 25.4, 420 * 72 / 25.4}, {paper::ledger_11x17, 792, 1224}};
    for (const paper_case& c : cases) {
        for (chart_kind kind : {chart_kind::engine, chart_kind::dp}) {
            const std::string file = path("chart.pdf");
            write_printable_pdf(kind, c.p, file);
            const std::string pdf = slurp(file);
            ASSERT_EQ(pdf.rfind("%PDF-", 0), 0u);
            const std::size_t box = pdf.find("/MediaBox [");
            ASSERT_NE(box, std::string::npos);
            double x0 = -1, y0 = -1, w = 0, h = 0;
            // Reads the first MediaBox's four numbers; the origin must be zero and the size must
            // match the paper within a hundredth of a point.
            ASSERT_EQ(std::sscanf(pdf.c_str() + box, "/MediaBox [ %lf %lf %lf %lf", &x0, &y0, &w, &h), 4);
            EXPECT_EQ(x0, 0.0);
            EXPECT_EQ(y0, 0.0);
            EXPECT_NEAR(w, c.w_pt, 0.01);
            EXPECT_NEAR(h, c.h_pt, 0.01);
            EXPECT_NE(pdf.find(kind == chart_kind::engine ? "Engine timing chart" : "DP timing chart"),
                      std::string::npos);
            // A page count of one means the whole chart is on a single sheet.
            EXPECT_NE(pdf.find("/Count 1"), std::string::npos);
        }
    }
}

TEST_F(OutputFiles, SidecarJsonReadsBack) {
    const nlohmann::json j{{"edge_px", 472.44094488188978}, {"windows", {1, 2, 3}}};
    write_json_file(j, path("truth.json"));
    // Parsed JSON is compared rather than text, so formatting does not matter, but the long double
    // must read back as the same value.
    EXPECT_EQ(nlohmann::json::parse(slurp(path("truth.json"))), j);
}

}  // namespace
}  // namespace tovelandrix::host
