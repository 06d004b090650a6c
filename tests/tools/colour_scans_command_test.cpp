// timing-adjust on colour scans of a chart whose black was printed as four
// colours slightly out of register: the magenta and cyan planes lie a few
// pixels off the black, so every dark band has a coloured fringe beside it.
// Black toner is dark in all three channels, a fringe in one or two only: the
// scan must give the positions of the gray scan without fringes. The colour
// files are written by tools nobody here wrote (cjpeg, ppm2tiff, img2pdf) or
// through libpng.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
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
    return r.exit_status == 0 ? parse_report(r.out) : json::object();
}

// How much of a colour plane shifted by (dx, dy) covers each pixel: the
// chart's darkness there, 0 on paper (240) to 1 on toner (20).
double coverage(const gray_picture& chart, int x, int y, int dx, int dy) {
    const int sx = std::clamp(x - dx, 0, chart.width - 1);
    const int sy = std::clamp(y - dy, 0, chart.height - 1);
    const double g = chart.pixels[static_cast<std::size_t>(sy) * chart.width + sx];
    return std::clamp((240.0 - g) / 220.0, 0.0, 1.0);
}

// The gray chart printed with its magenta plane 6 px right and 5 px down and
// its cyan plane 5 px left and 6 px up (a quarter of a millimetre). Magenta takes most of the green and
// a little blue, cyan most of the red and a little green; a magenta fringe on
// paper is about (240, 19, 228), whose luma (about 110) is darker than the
// edge finder's threshold. No pixel is darkened in all three channels that
// the gray chart does not darken: each keeps one channel at the gray value.
std::vector<std::uint8_t> fringed_rgb(const gray_picture& chart) {
    std::vector<std::uint8_t> rgb(chart.pixels.size() * 3);
    for (int y = 0; y < chart.height; ++y) {
        for (int x = 0; x < chart.width; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * chart.width + x;
            const double g = chart.pixels[i];
            const double m = coverage(chart, x, y, 6, 5);
            const double c = coverage(chart, x, y, -5, -6);
            const double r = g * (1 - 0.92 * c);
            const double gr = g * (1 - 0.92 * m) * (1 - 0.05 * c);
            const double b = c > 0 ? g : g * (1 - 0.05 * m);  // blue where both lie
            rgb[3 * i] = static_cast<std::uint8_t>(r + 0.5);
            rgb[3 * i + 1] = static_cast<std::uint8_t>(gr + 0.5);
            rgb[3 * i + 2] = static_cast<std::uint8_t>(b + 0.5);
        }
    }
    return rgb;
}

void write_ppm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb) {
    std::ofstream out(path, std::ios::binary);
    out << "P6\n" << width << " " << height << "\n255\n";
    out.write(reinterpret_cast<const char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
    ASSERT_TRUE(out.good()) << path;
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

TEST(TimingAdjustColourScans, AColourPrintsFringesAreNotToner) {
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("ppm2tiff");
    REQUIRE_TOOL("img2pdf");
    scratch_dir dir;
    const gray_picture chart = read_pgm(chart_file("engine-a3.pgm"));
    const std::vector<std::uint8_t> rgb = fringed_rgb(chart);
    // The fixture shows the fault: below the top band (10 to 20 mm from the
    // top), the magenta plane's copy of the band, 5 px lower, leaves a
    // fringe that is paper in the gray chart and toner by luma.
    {
        const double px_per_mm = 600 / 25.4;
        const int x = static_cast<int>(150 * px_per_mm);
        int y = static_cast<int>(15 * px_per_mm);
        const auto at = [&](int row) { return static_cast<std::size_t>(row) * chart.width + x; };
        while (y < static_cast<int>(30 * px_per_mm) && chart.pixels[at(y)] < 200) ++y;
        const std::size_t i = at(y + 2);
        const double luma = 0.299 * rgb[3 * i] + 0.587 * rgb[3 * i + 1] + 0.114 * rgb[3 * i + 2];
        ASSERT_GT(chart.pixels[i], 200) << "paper in the gray chart, row " << y + 2;
        ASSERT_LT(luma, 120) << "toner by luma in the colour one, row " << y + 2;
    }
    write_gray_png(dir.file("gray.png"), chart.width, chart.height, chart.pixels, 600.0);
    write_rgb_png(dir.file("colour.png"), chart.width, chart.height, rgb, 600.0);
    write_ppm(dir.file("colour.ppm"), chart.width, chart.height, rgb);
    run_tool("ppm2tiff", {"-c", "lzw:2", "-R", "600", dir.file("colour.ppm"), dir.file("lzw.tif")});
    run_tool("ppm2tiff", {"-c", "jpeg:90", "-r", "16", "-R", "600", dir.file("colour.ppm"), dir.file("jpeg.tif")});
    run_tool("cjpeg", {"-quality", "90", "-outfile", dir.file("ycc.jpg"), dir.file("colour.ppm")});
    run_tool("cjpeg", {"-quality", "90", "-rgb", "-outfile", dir.file("rgb.jpg"), dir.file("colour.ppm")});
    run_tool("img2pdf", {"-o", dir.file("flate.pdf"), dir.file("colour.png")});
    run_tool("img2pdf", {"-o", dir.file("dct.pdf"), dir.file("ycc.jpg")});

    const json gray = engine_json(dir.file("gray.png"));
    // Lossless: every pixel's lightest channel is the gray chart's.
    for (const char* name : {"colour.png", "lzw.tif", "flate.pdf"}) {
        SCOPED_TRACE(name);
        const json report = engine_json(dir.file(name));
        EXPECT_EQ(report["probes"], gray["probes"]);
        EXPECT_EQ(report["result"], gray["result"]);
    }
    // JPEG: within what the gray chart's own JPEG keeps (2 tenths); the
    // fringe alone moves edges by several pixels. cjpeg and ppm2tiff state no
    // 600 dpi, img2pdf states 96 dpi for a JPEG without a density.
    for (const char* name : {"ycc.jpg", "rgb.jpg", "jpeg.tif", "dct.pdf"}) {
        SCOPED_TRACE(name);
        const json report = engine_json(dir.file(name), {"--assume-600dpi"});
        expect_positions_within(report, gray, 2);
        EXPECT_EQ(report["code"], gray["code"]);
    }
}

}  // namespace
}  // namespace timing_adjust_tests
