// engine and dp decode a compressed scan keeping only the probe windows
// unless a picture or a report shows the whole scan: both ways give the same
// analysis, in every compressed format render writes or outside tools make.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_run.h"
#include "report_checks.h"
#include "scan_files.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

#define REQUIRE_TOOL(name) \
    if (tool_path(name).empty()) GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)"

json analysis_of(const std::vector<std::string>& args) {
    std::vector<std::string> with_json = args;
    with_json.push_back("--json");
    const program_result r = run_program(with_json);
    EXPECT_EQ(r.exit_status, 0) << r.err;
    return r.exit_status == 0 ? parse_report(r.out) : json::object();
}

// Everything the analysis found; the report's other keys name the outputs.
void expect_same_analysis(const json& windows_only, const json& whole) {
    ASSERT_FALSE(windows_only.empty());
    ASSERT_FALSE(whole.empty());
    for (const char* key : {"probes", "edge_info", "result", "trace"}) {
        EXPECT_EQ(windows_only.value(key, json()), whole.value(key, json())) << key;
    }
    if (windows_only.contains("reference")) {
        expect_same_analysis(windows_only["reference"], whole["reference"]);
        expect_same_analysis(windows_only["target"], whole["target"]);
    }
}

void render(const std::vector<std::string>& args) {
    const program_result r = run_program(args);
    ASSERT_EQ(r.exit_status, 0) << r.err;
}

TEST(WindowDecode, EngineFindsTheSameWithAndWithoutAPictureOfTheWholeScan) {
    REQUIRE_TOOL("cjpeg");
    REQUIRE_TOOL("tiffcp");
    REQUIRE_TOOL("img2pdf");
    scratch_dir dir;
    const std::vector<std::string> chart{"--dv-mm", "0.4", "--du-mm", "-0.3", "--skew-mrad", "0.5", "--blur", "0.8"};
    const auto rendered = [&](const std::string& name, std::vector<std::string> more) {
        std::vector<std::string> args{"render", "engine", "-o", dir.file(name)};
        args.insert(args.end(), chart.begin(), chart.end());
        args.insert(args.end(), more.begin(), more.end());
        render(args);
        return dir.file(name);
    };
    const std::string pgm = rendered("chart.pgm", {});
    const std::string tif = rendered("chart.tif", {});
    run_tool("cjpeg", {"-grayscale", "-quality", "85", "-outfile", dir.file("chart.jpg"), pgm});
    run_tool("tiffcp", {"-c", "zip:2", tif, dir.file("deflate.tif")});
    run_tool("tiffcp", {"-c", "lzw", "-r", "64", tif, dir.file("lzw.tif")});
    // The rendered JPEG states 600 dpi, which img2pdf draws it at.
    const std::string jpeg = rendered("render.jpg", {"--quality", "75"});
    run_tool("img2pdf", {"-o", dir.file("dct.pdf"), jpeg});
    const std::vector<std::string> scans{
        rendered("chart.png", {}),
        rendered("bilevel.png", {"--bilevel", "threshold"}),
        dir.file("chart.jpg"),
        jpeg,
        dir.file("deflate.tif"),
        dir.file("lzw.tif"),
        rendered("g4.tif", {"--bilevel", "diffuse"}),
        rendered("flate.pdf", {}),
        rendered("bilevel.pdf", {"--bilevel", "threshold"}),
        dir.file("dct.pdf"),
    };
    for (const std::string& scan : scans) {
        SCOPED_TRACE(scan);
        const json windows_only = analysis_of({"engine", scan});
        const json whole = analysis_of({"engine", scan, "--overlay", dir.file("overlay.png")});
        expect_same_analysis(windows_only, whole);
        EXPECT_TRUE(windows_only.contains("result")) << "the chart is analysed";
    }
}

TEST(WindowDecode, DpFindsTheSameWithAndWithoutPicturesOfTheWholeScans) {
    REQUIRE_TOOL("tiffcp");
    scratch_dir dir;
    render({"render", "dp", "-o", dir.file("pair.tif"), "--two-pages", "--dv-mm", "0.6", "--du-mm", "0.5",
            "--steps", "1000,4233,4233", "--blur", "0.8"});
    run_tool("tiffcp", {"-c", "lzw:2", dir.file("pair.tif"), dir.file("pair-lzw.tif")});
    render({"render", "dp", "-o", dir.file("pair.pdf"), "--two-pages", "--dv-mm", "-0.4", "--blur", "0.8"});
    for (const std::string& pair : {dir.file("pair-lzw.tif"), dir.file("pair.pdf")}) {
        SCOPED_TRACE(pair);
        const std::vector<std::string> args{"dp", pair, "--paper", "a3", "--steps", "1000,4233,4233"};
        std::vector<std::string> with_pictures = args;
        with_pictures.insert(with_pictures.end(), {"--overlay-dir", dir.file("overlays")});
        expect_same_analysis(analysis_of(args), analysis_of(with_pictures));
    }
}

// A DP pair at 300 dpi: the windows, scaled, are still all that is kept of
// each scan, and the analysis equals the one of the whole scans.
TEST(WindowDecode, DpAtAnotherResolutionKeepsOnlyItsScaledWindows) {
    scratch_dir dir;
    render({"render", "dp", "-o", dir.file("target.png"), "--reference-output", dir.file("reference.png"), "--dpi",
            "300", "--dv-mm", "0.7", "--skew-mrad", "0.8", "--blur", "0.5"});
    const std::vector<std::string> args{"dp", dir.file("reference.png"), dir.file("target.png"), "--json", "-q"};
    const program_result windows_only = run_program(args);
    ASSERT_EQ(windows_only.exit_status, 0) << windows_only.err;
    std::vector<std::string> with_pictures = args;
    with_pictures.insert(with_pictures.end(), {"--overlay-dir", dir.file("overlays")});
    const program_result whole = run_program(with_pictures);
    ASSERT_EQ(whole.exit_status, 0) << whole.err;
    expect_same_analysis(parse_report(windows_only.out), parse_report(whole.out));
#ifndef __SANITIZE_ADDRESS__  // its quarantine keeps what was freed
    // One 300-dpi A3 plane is 3508 x 4961 pixels, 17 MB; the kept windows a few MB.
    EXPECT_LT(windows_only.max_rss_kib, 3508L * 4961L / 1024) << "a scan was decoded whole";
#endif
}

}  // namespace
}  // namespace timing_adjust_tests
