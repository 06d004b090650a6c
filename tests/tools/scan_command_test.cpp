// timing-adjust scanners and --scan, on SANE's two pseudo devices: pnm
// serves a rendered chart as if it were scanned, test delivers test
// patterns from a flatbed or a feeder at 600 dpi. SANE_CONFIG_DIR points at
// a folder enabling just these two, written by the test fixture.
#include <gtest/gtest.h>
#include <png.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "background_run.h"
#include "program_run.h"
#include "report_checks.h"

namespace timing_adjust_tests {
namespace {

using nlohmann::json;

// Under AddressSanitizer, leak checking stays off for the runs that load
// SANE's backends: they leave allocations behind, and sane_exit unloads
// them, so their frames name no module a suppression could match.
void without_leak_checks(run_setup& s) {
    if (const char* asan = std::getenv("ASAN_OPTIONS")) {
        s.environment.emplace_back("ASAN_OPTIONS", std::string(asan) + ":detect_leaks=0");
    }
}

run_setup sane_setup(const std::string& folder = {}) {
    run_setup s;
    s.environment = {{"SANE_CONFIG_DIR", SANE_TEST_CONFIG_DIR}};
    s.folder = folder;
    without_leak_checks(s);
    return s;
}

program_result run_sane(const std::vector<std::string>& args, const std::string& folder = {}) {
    return run_program_with(args, sane_setup(folder));
}

std::vector<std::string> files_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct gray_pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// A binary 8-bit PGM: P5, comments, width, height, 255, one byte per pixel.
gray_pixels read_pgm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    in >> magic;
    EXPECT_EQ(magic, "P5") << path;
    auto next_number = [&in]() {
        in >> std::ws;
        while (in.peek() == '#') {
            std::string comment;
            std::getline(in, comment);
            in >> std::ws;
        }
        int v = 0;
        in >> v;
        return v;
    };
    gray_pixels g;
    g.width = next_number();
    g.height = next_number();
    EXPECT_EQ(next_number(), 255) << path;
    in.get();  // the one white-space byte before the pixels
    g.pixels.resize(static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.height));
    in.read(reinterpret_cast<char*>(g.pixels.data()), static_cast<std::streamsize>(g.pixels.size()));
    EXPECT_TRUE(in) << path << " is cut short";
    return g;
}

gray_pixels read_png_gray(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    gray_pixels g;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return g;
    }
    // The file must hold 8-bit gray, so nothing is converted on reading.
    EXPECT_EQ(image.format, static_cast<png_uint_32>(PNG_FORMAT_GRAY)) << path;
    image.format = PNG_FORMAT_GRAY;
    g.width = static_cast<int>(image.width);
    g.height = static_cast<int>(image.height);
    g.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, g.pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        png_image_free(&image);
        return gray_pixels{};
    }
    return g;
}

std::uint32_t big_endian(const std::string& bytes, std::size_t at) {
    std::uint32_t v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// The pHYs chunk's pixels per metre across and down, and its unit (1:
// metre); all 0 when the file has none.
struct png_resolution {
    std::uint32_t x = 0, y = 0, unit = 0;
};

png_resolution read_phys(const std::string& path) {
    const std::string bytes = read_file(path);
    png_resolution r;
    for (std::size_t at = 8; at + 8 <= bytes.size();) {
        const std::uint32_t length = big_endian(bytes, at);
        if (bytes.compare(at + 4, 4, "pHYs") == 0 && length == 9 && at + 17 <= bytes.size()) {
            r.x = big_endian(bytes, at + 8);
            r.y = big_endian(bytes, at + 12);
            r.unit = static_cast<unsigned char>(bytes[at + 16]);
        }
        at += 12 + length;
    }
    return r;
}

constexpr std::uint32_t px_per_metre_300dpi = 11811;  // 300 / 0.0254, rounded
constexpr std::uint32_t px_per_metre_600dpi = 23622;

// The test device's whole area, 340 mm square, at 600 dpi.
constexpr int test_page_px = 8031;

constexpr const char* test_device = "test:0";
constexpr const char* pnm_device = "pnm:0";
constexpr const char* feeder = "Automatic Document Feeder";

json without(json report, const std::vector<json::json_pointer>& fields) {
    for (const auto& f : fields) report[f.parent_pointer()].erase(f.back());
    return report;
}

TEST(TimingAdjustScanners, ListsEachDeviceWithVendorModelAndType) {
    const program_result r = run_sane({"scanners"});
    ASSERT_EQ(r.exit_status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::istringstream lines(r.out);
    std::vector<std::string> found;
    for (std::string line; std::getline(lines, line);) found.push_back(line);
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"pnm:0\tNoname\tPNM file reader\tvirtual device",
                                               "pnm:1\tNoname\tPNM file reader\tvirtual device",
                                               "test:0\tNoname\tfrontend-tester\tvirtual device",
                                               "test:1\tNoname\tfrontend-tester\tvirtual device"}));
}

// libsane comes with the scanner module: a copy of the program without it
// says in one line which module it lacks, for a list and for a scan.
TEST(TimingAdjustScanners, WithoutTheScannerModuleOneLineNamesIt) {
    scratch_dir dir;
    const std::string copy = program_without_modules(dir);
    const std::string module = dir.file("lib/timing-adjust/timing-adjust-sane.so");
    const std::vector<std::vector<std::string>> runs{
        {"scanners"},
        {"engine", "--scan", "test:0", "--save-scan", dir.file("s.png")},
    };
    for (const auto& args : runs) {
        const program_result r = run_program_at(copy, args);
        EXPECT_EQ(r.exit_status, 2) << args[0];
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "timing-adjust: cannot find the scanner module " + module + " (nor beside the program)\n");
    }
    EXPECT_FALSE(file_exists(dir.file("s.png")));
}

// No scanner is an answer: "scanners" says so and exits 0, as scanimage -L
// does; a scan from a device that is not there is still an error.
TEST(TimingAdjustScanners, NoBackendIsSaidInOneLine) {
    scratch_dir config;
    write_file(config.file("dll.conf"), "");
    run_setup setup;
    setup.environment = {{"SANE_CONFIG_DIR", config.path()}};
    without_leak_checks(setup);
    struct run_case {
        std::vector<std::string> args;
        std::string says;
        int status;
    };
    scratch_dir out;
    const run_case cases[] = {
        {{"scanners"}, "SANE finds no scanner", 0},
        // (A device named after a backend, like test:0, loads that backend
        // whatever dll.conf says.)
        {{"engine", "--scan", "nosuch:0", "--save-scan", out.file("s.png")},
         "no scanner named nosuch:0 (SANE finds no scanner)", 2},
    };
    for (const run_case& c : cases) {
        const program_result r = run_program_with(c.args, setup);
        EXPECT_EQ(r.exit_status, c.status) << c.args[0];
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(files_in(out.path()), std::vector<std::string>{});
}

// A DP pair is scanned at 600 dpi, by the machine's own scanner.
TEST(TimingAdjustScan, PnmDeviceWithoutAssume600dpiIsRefusedForDpNamingWhatItOffers) {
    scratch_dir dir;
    const program_result r =
        run_sane({"dp", "--paper", "a3", "--steps", "1000,4233,4233", "--scan", pnm_device, "--device-option",
                  "filename=" + chart_file("dp-target.pgm"), "--save-scan", dir.file("ref.png"), dir.file("target.png")});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find("pnm:0 cannot scan at 600 dpi"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("75, 90, 100"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(", 300 dpi"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("--assume-600dpi"), std::string::npos) << r.err;
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
}

// An engine chart from any scanner: the device's resolution nearest 600 dpi
// (pnm offers 300 at most), saved stating it, and the sheet found on the bed
// as in the file the device served.
TEST(TimingAdjustScan, EngineChartOnABedAt300dpiIsPlacedAsTheFileServed) {
    scratch_dir dir;
    const std::string bed = dir.file("bed.pgm");
    const program_result rendered =
        run_program({"render", "engine", "-o", bed, "--bed", "6", "--tilt-deg", "0.4", "--dpi", "300", "--dv-mm",
                     "0.5", "--blur", "0.6", "--noise", "2", "--background", "40", "--paper-level", "235"});
    ASSERT_EQ(rendered.exit_status, 0) << rendered.err;
    const std::string saved = dir.file("served.png");
    const program_result scanned =
        run_sane({"engine", "--scan", pnm_device, "--device-option", "filename=" + bed, "--save-scan", saved, "--json"});
    ASSERT_EQ(scanned.exit_status, 0) << scanned.err;
    const program_result from_file = run_program({"engine", bed, "--json"});
    ASSERT_EQ(from_file.exit_status, 0) << from_file.err;

    const json a = parse_report(scanned.out);
    const json b = parse_report(from_file.out);
    EXPECT_EQ(a["scan"], saved);
    EXPECT_EQ(a["placement"]["frame"], "sheet found");
    EXPECT_EQ(a["placement"]["dpi"], 300);
    // The saved scan states the device's resolution; the served PGM states none.
    EXPECT_EQ(a["placement"]["dpi_source"], "file");
    EXPECT_EQ(b["placement"]["dpi_source"], "sheet");
    const std::vector<json::json_pointer> source = {"/scan"_json_pointer, "/placement/dpi_source"_json_pointer};
    EXPECT_EQ(without(a, source), without(b, source));
    const png_resolution res = read_phys(saved);
    EXPECT_EQ(res.x, px_per_metre_300dpi);
    EXPECT_EQ(res.y, px_per_metre_300dpi);
}

TEST(TimingAdjustScan, EngineChartServedByPnmIsAnalysedAsTheFileAndSavedPixelForPixel) {
    scratch_dir dir;
    const std::string chart = chart_file("engine-a3.pgm");
    const std::string saved = dir.file("served.png");
    const program_result scanned =
        run_sane({"engine", "--scan", pnm_device, "--device-option", "filename=" + chart, "--assume-600dpi",
                  "--save-scan", saved, "--json"});
    ASSERT_EQ(scanned.exit_status, 0) << scanned.err;
    EXPECT_EQ(scanned.err, "");
    const program_result from_file = run_program({"engine", chart, "--json"});
    ASSERT_EQ(from_file.exit_status, 0) << from_file.err;

    const json a = parse_report(scanned.out);
    const json b = parse_report(from_file.out);
    EXPECT_EQ(a["scan"], saved);
    // The same analysis; only where the resolution came from differs.
    EXPECT_EQ(a["placement"]["dpi_source"], "option");
    EXPECT_EQ(b["placement"]["dpi_source"], "image size");
    const std::vector<json::json_pointer> source = {"/scan"_json_pointer, "/placement/dpi_source"_json_pointer};
    EXPECT_EQ(without(a, source), without(b, source));

    const gray_pixels served = read_pgm(chart);
    const gray_pixels kept = read_png_gray(saved);
    EXPECT_EQ(kept.width, served.width);
    EXPECT_EQ(kept.height, served.height);
    EXPECT_TRUE(kept.pixels == served.pixels) << "the saved scan differs from what the device delivered";
    // pnm scans at 300 dpi at most: the file says so, not 600.
    const png_resolution res = read_phys(saved);
    EXPECT_EQ(res.x, px_per_metre_300dpi);
    EXPECT_EQ(res.y, px_per_metre_300dpi);
    EXPECT_EQ(res.unit, 1u);

    // The saved scan repeats the analysis (taking its pixels as 600 dpi).
    const program_result again = run_program({"engine", saved, "--assume-600dpi", "--json"});
    ASSERT_EQ(again.exit_status, 0) << again.err;
    EXPECT_EQ(without(parse_report(again.out), source), without(b, source));
}

TEST(TimingAdjustScan, DpPairFromPnmEqualsTheFilesAndIsSavedUnderDateNamesInTheCurrentFolder) {
    scratch_dir dir;
    const std::string chart = chart_file("dp-target.pgm");
    const std::vector<std::string> dp{"dp", "--paper", "a3", "--steps", "1000,4233,4233", "--json"};
    std::vector<std::string> scan_args = dp;
    const std::vector<std::string> scan{"--scan", pnm_device, "--device-option", "filename=" + chart,
                                        "--assume-600dpi"};
    scan_args.insert(scan_args.end(), scan.begin(), scan.end());
    const program_result scanned = run_sane(scan_args, dir.path());
    std::vector<std::string> file_args = dp;
    file_args.push_back(chart);
    file_args.push_back(chart);
    const program_result from_files = run_program(file_args);
    ASSERT_EQ(from_files.exit_status, scanned.exit_status) << scanned.err;
    EXPECT_EQ(scanned.err, from_files.err);

    const std::vector<std::string> saved = files_in(dir.path());
    ASSERT_EQ(saved.size(), 2u);
    // scan-YYYYmmdd-HHMMSS-reference.png and the same with -target.
    const std::string stem = saved[0].substr(0, 20);
    EXPECT_EQ(saved[0], stem + "-reference.png");
    EXPECT_EQ(saved[1], stem + "-target.png");
    EXPECT_EQ(stem.substr(0, 5), "scan-");
    EXPECT_TRUE(std::all_of(stem.begin() + 5, stem.begin() + 13, ::isdigit) && stem[13] == '-' &&
                std::all_of(stem.begin() + 14, stem.end(), ::isdigit))
        << stem;

    const json a = parse_report(scanned.out);
    const json b = parse_report(from_files.out);
    EXPECT_EQ(a["reference"]["scan"], saved[0]);
    EXPECT_EQ(a["target"]["scan"], saved[1]);
    // The same analyses; the device's pages were read at the resolution
    // --assume-600dpi names, the files at their size's.
    EXPECT_EQ(a["target"]["placement"]["dpi_source"], "option");
    EXPECT_EQ(b["target"]["placement"]["dpi_source"], "image size");
    const std::vector<json::json_pointer> names{"/reference/scan"_json_pointer, "/target/scan"_json_pointer,
                                                "/reference/placement/dpi_source"_json_pointer,
                                                "/target/placement/dpi_source"_json_pointer};
    EXPECT_EQ(without(a, names), without(b, names));
    const gray_pixels served = read_pgm(chart);
    for (const std::string& s : saved) EXPECT_TRUE(read_png_gray(dir.file(s)).pixels == served.pixels) << s;
}

// The test device's whole area is larger than a sheet: its solid black
// picture is a bed with no sheet on it.
TEST(TimingAdjustScan, TestDeviceScansItsWholeAreaAt600dpiGrayAndFindsNoSheetOnItsPattern) {
    scratch_dir dir;
    const std::string saved = dir.file("black.png");
    const program_result r = run_sane({"engine", "--scan", test_device, "--save-scan", saved, "--json"});
    EXPECT_EQ(r.exit_status, 2) << r.err;
    EXPECT_EQ(count_lines(r.err), 1) << r.err;
    EXPECT_NE(r.err.find(saved + ": no sheet edges found"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    const gray_pixels page = read_png_gray(saved);
    EXPECT_EQ(page.width, test_page_px);
    EXPECT_EQ(page.height, test_page_px);
    EXPECT_TRUE(std::all_of(page.pixels.begin(), page.pixels.end(), [](std::uint8_t p) { return p == 0; }))
        << "the test device's default picture is solid black";
    const png_resolution res = read_phys(saved);
    EXPECT_EQ(res.x, px_per_metre_600dpi);
    EXPECT_EQ(res.y, px_per_metre_600dpi);
    EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{"black.png"});
}

TEST(TimingAdjustScan, FeederGivesTheDpPairInOneGoWithoutAPrompt) {
    scratch_dir dir;
    const program_result r =
        run_sane({"dp", "--paper", "11x17", "--steps", "1000,4233,4233", "--scan", test_device, "--source", feeder,
                  "--device-option", "test-picture=Solid white", "--save-scan", dir.file("ref.png"),
                  dir.file("target.png"), "--json"});
    EXPECT_EQ(r.exit_status, 3) << r.err;
    EXPECT_EQ(r.err.find("Put the"), std::string::npos) << r.err;
    const json report = parse_report(r.out);
    check_dp_report_shape(report);
    EXPECT_EQ(report["reference"]["scan"], dir.file("ref.png"));
    EXPECT_EQ(report["target"]["scan"], dir.file("target.png"));
    EXPECT_NE(report["reference"]["code"], 0);
    for (const char* name : {"ref.png", "target.png"}) {
        const gray_pixels page = read_png_gray(dir.file(name));
        EXPECT_EQ(page.width, test_page_px) << name;
        EXPECT_EQ(page.height, test_page_px) << name;
        EXPECT_TRUE(std::all_of(page.pixels.begin(), page.pixels.end(), [](std::uint8_t p) { return p == 255; }))
            << name;
    }
}

TEST(TimingAdjustScan, PageTooSmallForAChartIsKeptAndNamed) {
    scratch_dir dir;
    const std::string saved = dir.file("strip.png");
    const program_result r = run_sane({"dp", "--paper", "a3", "--steps", "1000,4233,4233", "--scan", test_device,
                                       "--device-option", "br-y=20", "--save-scan", saved, dir.file("target.png")});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_EQ(r.err, "timing-adjust: " + saved + ": image of 8031 x 472 pixels is too small for a 600-dpi scan of a "
                     "chart sheet (at least 5280 x 7937 pixels)\n");
    const gray_pixels page = read_png_gray(saved);
    EXPECT_EQ(page.height, 472);
}

// Each refusal: status 2, one line saying why, nothing saved.
TEST(TimingAdjustScan, DeviceOptionsAndStatesTheDeviceRefusesGiveOneLine) {
    struct refusal {
        std::vector<std::string> args;
        std::string says;
    };
    const refusal cases[] = {
        {{"--source", "Platen"}, "test:0 has no source 'Platen' (it offers Flatbed, Automatic Document Feeder)"},
        {{"--device-option", "bogus=1"}, "test:0 has no option 'bogus'"},
        {{"--device-option", "depth=12"}, "test:0: option depth takes 1, 8, 16, not 12"},
        {{"--device-option", "br-x=12.5"}, "test:0: option br-x takes 0..340 in steps of 1, not 12.5"},
        {{"--device-option", "br-x=wide"}, "test:0: option br-x takes a number, not 'wide'"},
        {{"--device-option", "read-limit-size=5"}, "test:0: option read-limit-size is inactive"},
        {{"--device-option", "read-delay=maybe"}, "test:0: option read-delay takes yes or no, not 'maybe'"},
        {{"--device-option", "test-picture=Plaid"}, "test:0: option test-picture takes Solid black, Solid white"},
        {{"--device-option", "resolution=150"}, "test:0 would scan at 150 dpi; charts are scanned at 300 to 1200 dpi"},
        {{"--device-option", "mode=Color"}, "test:0 delivers colour pixels of 8 bits, not 8-bit gray"},
        {{"--device-option", "read-return-value=SANE_STATUS_DEVICE_BUSY"}, "test:0 is busy"},
        {{"--device-option", "read-return-value=SANE_STATUS_JAMMED"}, "paper jam in test:0"},
        {{"--device-option", "read-return-value=SANE_STATUS_COVER_OPEN"}, "the cover of test:0 is open"},
        {{"--device-option", "read-return-value=SANE_STATUS_NO_DOCS"}, "no sheet to scan in test:0"},
        {{"--device-option", "noequals"}, "--device-option takes NAME=VALUE, not 'noequals'"},
        {{"--save-scan", "scan.tiff"}, "--save-scan scan.tiff: scans are saved as .png"},
    };
    for (const refusal& c : cases) {
        scratch_dir dir;
        std::vector<std::string> args{"engine", "--scan", test_device};
        args.insert(args.end(), c.args.begin(), c.args.end());
        if (c.args[0] != "--save-scan") {
            args.push_back("--save-scan");
            args.push_back(dir.file("scan.png"));
        }
        const program_result r = run_sane(args, dir.path());
        EXPECT_EQ(r.exit_status, 2) << c.args.back();
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{}) << c.args.back();
    }
}

TEST(TimingAdjustScan, ScanOptionsAreUsageErrorsWithoutOrBesideFiles) {
    const std::vector<std::vector<std::string>> cases{
        {"engine"},
        {"engine", chart_file("engine-a3.pgm"), "--scan", test_device},
        {"engine", chart_file("engine-a3.pgm"), "--source", "Flatbed"},
        {"engine", chart_file("engine-a3.pgm"), "--save-scan", "x.png"},
        {"dp", "--paper", "a3", "--steps", "1,1,1", chart_file("dp-target.pgm"), "--scan", test_device},
        {"dp", "--paper", "a3", "--steps", "1,1,1", "--scan", test_device, "--save-scan", "one.png"},
    };
    for (const auto& args : cases) {
        const program_result r = run_sane(args);
        EXPECT_EQ(r.exit_status, 2) << args.back();
        EXPECT_EQ(count_lines(r.err), 1) << r.err;
    }
}

TEST(TimingAdjustScan, TheServedFileIsNeverTheSavedScan) {
    scratch_dir dir;
    // Refused before anything is scanned: any small picture will do.
    const std::string chart = dir.file("chart.pgm");
    write_file(chart, std::string("P5\n2 2\n255\n") + std::string(4, '\x80'));
    const std::string link = dir.file("chart-link.png");
    std::filesystem::create_symlink(chart, link);
    const std::string before = read_file(chart);
    const program_result r = run_sane({"engine", "--scan", pnm_device, "--device-option", "filename=" + chart,
                                       "--assume-600dpi", "--save-scan", link});
    EXPECT_EQ(r.exit_status, 2);
    EXPECT_NE(r.err.find("it cannot be the saved scan"), std::string::npos) << r.err;
    EXPECT_TRUE(read_file(chart) == before);
}

// SIGINT or SIGTERM during a slow scan: the device is cancelled, the
// program says so in one line and leaves no file, not even a temporary one.
// SIGINT only: SANE's test device resets SIGTERM to its default in its
// reading thread, so a SIGTERM can end the process before the command has
// put its handler back; real devices do not touch the signal.
TEST(TimingAdjustScan, SignalDuringTheScanStopsCleanlyLeavingNoFile) {
    for (int signal : {SIGINT}) {
        scratch_dir dir;
        running_program p({"engine", "--scan", test_device, "--device-option", "read-limit=yes", "--device-option",
                           "read-limit-size=65536", "--device-option", "read-delay=yes", "--device-option",
                           "read-delay-duration=100000", "--save-scan", dir.file("slow.png")},
                          sane_setup(dir.path()));
        ASSERT_TRUE(p.wait_until_handling(signal, 10000)) << "the program never took over the signal";
        // Well into the page (each block of 64 KiB takes 0.1 s).
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ::kill(p.pid(), signal);
        const program_result r = p.wait();
        EXPECT_EQ(r.exit_status, 130) << strsignal(signal);
        EXPECT_EQ(r.err, "timing-adjust: scan on test:0 interrupted; nothing saved\n");
        EXPECT_EQ(files_in(dir.path()), std::vector<std::string>{});
    }
}

// From the platen with a terminal on standard input: the program asks for
// the target chart and waits for Enter; Ctrl-C there keeps the reference.
class PlatenPrompt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(::openpty(&terminal_, &program_side_, nullptr, nullptr, nullptr), 0);
    }
    void TearDown() override {
        ::close(terminal_);
        ::close(program_side_);
    }
    std::unique_ptr<running_program> start_dp() {
        run_setup setup = sane_setup(dir_.path());
        setup.standard_input = program_side_;
        return std::make_unique<running_program>(
            std::vector<std::string>{"dp", "--paper", "a3", "--steps", "1000,4233,4233", "--scan", test_device,
                                     "--source", "Flatbed", "--save-scan", dir_.file("ref.png"),
                                     dir_.file("target.png")},
            setup);
    }
    const std::string prompt = "Put the target chart on test:0 and press Enter (Ctrl-C stops) ";
    scratch_dir dir_;
    int terminal_ = -1;
    int program_side_ = -1;
};

TEST_F(PlatenPrompt, EnterScansTheTarget) {
    auto p = start_dp();
    ASSERT_TRUE(p->wait_for_error_text(prompt, 20000));
    EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"ref.png"}) << "the reference is saved before the wait";
    ASSERT_EQ(::write(terminal_, "\n", 1), 1);
    const program_result r = p->wait();
    EXPECT_EQ(r.exit_status, 3) << r.err;
    EXPECT_EQ(r.err.rfind(prompt, 0), 0u) << r.err;
    EXPECT_EQ(files_in(dir_.path()), (std::vector<std::string>{"ref.png", "target.png"}));
}

TEST_F(PlatenPrompt, CtrlCWhileWaitingKeepsTheReference) {
    auto p = start_dp();
    ASSERT_TRUE(p->wait_for_error_text(prompt, 20000));
    ::kill(p->pid(), SIGINT);
    const program_result r = p->wait();
    EXPECT_EQ(r.exit_status, 130);
    EXPECT_EQ(r.err, prompt + "\ntiming-adjust: scan on test:0 interrupted; kept " + dir_.file("ref.png") + "\n");
    EXPECT_EQ(files_in(dir_.path()), std::vector<std::string>{"ref.png"});
}

}  // namespace
}  // namespace timing_adjust_tests
