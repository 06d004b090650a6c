// Where the resident memory of an engine analysis goes: loads a scan keeping
// only the probe windows of a compressed one, runs the full engine analysis
// and adjustment on it through the image-backed scanner, as `timing-adjust
// engine` does, and prints the process's resident
// size split into private memory and pages of mapped files (the shared
// libraries; a scan whose rows are read from the file adds none).
//
// usage: utl_bench_rss_split SCAN
// prints: <anon kB> <file kB> <peak kB> (the kernel's RssAnon, RssFile, VmHWM)
#include <cstdio>
#include <exception>
#include <fstream>
#include <memory>
#include <string>

#include "gray_image.h"
#include "image_scanner.h"
#include "probe_windows.h"
#include "scanner_backend.h"
#include "utl_lib_adjust.h"

namespace {

long status_kb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, field.size() + 1, field + ":") == 0) return std::stol(line.substr(field.size() + 1));
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace tovelandrix;
    if (argc != 2) {
        std::fprintf(stderr, "usage: utl_bench_rss_split SCAN\n");
        return 2;
    }
    try {
        // The windows and margin of tools/reports/scan_input.cpp.
        constexpr int margin = 16;
        host::image_load_options options;
        for (const host::probe_window& w : host::all_probe_windows()) {
            options.keep_only.push_back(
                {w.pixels.x - margin, w.pixels.y - margin, w.pixels.width + 2 * margin, w.pixels.height + 2 * margin});
        }
        const std::shared_ptr<const host::gray_image> image = host::load_gray_image(argv[1], options);
        host::image_scanner scanner;
        scanner.set_image(image);
        host::scoped_scanner_backend installed(scanner);
        utl_lib_adjust_engine_timing engine;
        _utl_lib_adjust_edge_info info{};
        _utl_lib_adjust_engine_result result{};
        if (engine.analyze_edge_info(&info, 1) != UTL_LIB_ADJUST_OK) {
            std::fprintf(stderr, "utl_bench_rss_split: the engine analysis failed on %s\n", argv[1]);
            return 1;
        }
        engine.calc_engine_adjust(info, &result);
        std::printf("%ld %ld %ld\n", status_kb("RssAnon"), status_kb("RssFile"), status_kb("VmHWM"));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "utl_bench_rss_split: %s\n", e.what());
        return 1;
    }
    return 0;
}
