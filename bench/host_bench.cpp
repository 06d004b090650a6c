// What the host side of an adjustment costs: loading a scan in each format,
// whole or keeping only the probe windows, the floors of decoding the PNG
// and the JPEG alone, the edge finder per probe window, the
// engine analysis on a loaded scan, and rendering the chart.
//
// usage: utl_bench_host [benchmark flags] SCAN_DIR
// SCAN_DIR holds the files that utl_bench_make_scans writes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_chart.h"
#include "chart_synth.h"
#include "edge_finder.h"
#include "gray_image.h"
#include "analysis_session.h"
#include "image_scanner.h"
#include "jpeg_floor.h"
#include "png_floor.h"
#include "probe_windows.h"
#include "scan_render.h"
#include "scanner_backend.h"
#include "scene.h"
#include "utl_lib_adjust.h"

namespace tovelandrix::bench {
namespace {

std::string scan_dir;

// The fastest repetition: on a shared machine, the one least disturbed.
double fastest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

std::string scan_path(const char* name) { return scan_dir + "/" + name; }

// The probe window of one engine table entry, row 0, as the facade gets it.
DVC_SCN_CALIB_POSI_ATTR_ engine_window(unsigned char entry) {
    utl_lib_adjust_engine_timing engine;
    _utl_lib_calib_posi_attr attr{};
    engine.edge_param_convert(&attr, 0, entry);
    DVC_SCN_CALIB_POSI_ATTR_ window{};
    static_assert(sizeof window == sizeof attr, "window layout");
    std::memcpy(&window, &attr, sizeof window);
    return window;
}

// The probe windows of every table and row with the margin the command
// keeps around them (tools/reports/scan_input.cpp).
host::image_load_options windows_only() {
    constexpr int margin = 16;
    host::image_load_options options;
    for (const host::probe_window& w : host::all_probe_windows()) {
        options.keep_only.push_back(
            {w.pixels.x - margin, w.pixels.y - margin, w.pixels.width + 2 * margin, w.pixels.height + 2 * margin});
    }
    return options;
}

void load(benchmark::State& state, const char* name) {
    const std::string path = scan_path(name);
    for (auto _ : state) {
        std::shared_ptr<const host::gray_image> image = host::load_gray_image(path);
        std::uint8_t last = 0;
        image->read_block(image->width() - 1, image->height() - 1, 1, 1, &last);
        benchmark::DoNotOptimize(last);
    }
}
// Loading keeping the probe windows only; the pixel read is inside one.
void load_windows(benchmark::State& state, const char* name) {
    const std::string path = scan_path(name);
    const host::image_load_options options = windows_only();
    const host::pixel_rect first = host::all_probe_windows().front().pixels;
    for (auto _ : state) {
        std::shared_ptr<const host::gray_image> image = host::load_gray_image(path, options);
        std::uint8_t pixel = 0;
        image->read_block(first.x, first.y, 1, 1, &pixel);
        benchmark::DoNotOptimize(pixel);
    }
}
BENCHMARK_CAPTURE(load_windows, png, "a3.png")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load_windows, jpeg, "a3.jpg")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load_windows, tiff_deflate, "a3-deflate.tiff")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

BENCHMARK_CAPTURE(load, png, "a3.png")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load, jpeg, "a3.jpg")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load, tiff_strips, "a3.tiff")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load, tiff_deflate, "a3-deflate.tiff")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load, pgm, "a3.pgm")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load, tiff_strips_x4, "a3x4.tiff")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load, pgm_x4, "a3x4.pgm")->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_png_decode_floor(benchmark::State& state) {
    const std::string path = scan_path("a3.png");
    std::string error;
    for (auto _ : state) {
        if (!decode_png_rows(path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_png_decode_floor)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_jpeg_decode_floor(benchmark::State& state) {
    const std::string path = scan_path("a3.jpg");
    std::string error;
    for (auto _ : state) {
        if (!decode_jpeg_rows(path, &error)) {
            state.SkipWithError(error.c_str());
            break;
        }
    }
}
BENCHMARK(BM_jpeg_decode_floor)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

// One probe window on a decoded scan: the edge finder alone.
void edge_finder(benchmark::State& state, unsigned char entry) {
    const std::shared_ptr<const host::gray_image> image = host::load_gray_image(scan_path("a3.pgm"));
    const DVC_SCN_CALIB_POSI_ATTR_ window = engine_window(entry);
    const host::pixel_rect pixels = host::window_pixels(window);
    host::edge_search search;
    search.direction = window.ctl[1];
    search.threshold = window.ctl[3];
    search.confirm_run = window.ctl[4];
    for (auto _ : state) {
        const host::edge_result found = host::find_edge_in_window(*image, pixels, search);
        if (found.code != 0) {
            state.SkipWithError("no edge in the window");
            break;
        }
        benchmark::DoNotOptimize(found.pos_tenths);
    }
    state.SetLabel(std::to_string(pixels.width) + "x" + std::to_string(pixels.height) + " px");
}
BENCHMARK_CAPTURE(edge_finder, h_rear_entry1, 1)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(edge_finder, h_front_entry12_wide, 12)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(edge_finder, v_top_entry6, 6)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(edge_finder, v_top_entry9_tall, 9)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// The whole full-chart engine analysis and adjustment on a loaded scan,
// through the facade and the image-backed scanner: 24 windows.
// A scan read from its file is opened afresh (untimed) for every run, so
// that its windows are read from the file and not from the windows the run
// before remembered.
void engine_on_image(benchmark::State& state, const char* name) {
    std::shared_ptr<const host::gray_image> image = host::load_gray_image(scan_path(name));
    host::image_scanner scanner;
    scanner.set_image(image);
    host::analysis_session session(scanner);
    for (auto _ : state) {
        if (image->reads_from_file()) {
            state.PauseTiming();
            image = host::load_gray_image(scan_path(name));
            scanner.set_image(image);
            state.ResumeTiming();
        }
        const host::engine_outcome outcome = session.engine(true);
        if (outcome.code != UTL_LIB_ADJUST_OK) {
            state.SkipWithError("the engine analysis failed on the scan");
            break;
        }
        benchmark::DoNotOptimize(outcome.result);
    }
}
BENCHMARK_CAPTURE(engine_on_image, decoded_png, "a3.png")->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(engine_on_image, file_pgm, "a3.pgm")->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

// Rendering the A3 chart, split by adding one stage at a time: exact area
// coverage of the geometry alone, then the blur, then the noise.
void render(benchmark::State& state, bool blur, bool noise) {
    host::chart_params params = bench_chart();
    if (!blur) params.scan.blur_sigma_px = 0.0;
    if (!noise) params.scan.noise_sigma = 0.0;
    for (auto _ : state) {
        const host::scene sc = host::make_scene(params);
        const host::raster image = host::render_scene(sc, params.scan);
        benchmark::DoNotOptimize(image.pixels.data());
    }
}
BENCHMARK_CAPTURE(render, geometry, false, false)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(render, geometry_blur, true, false)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(render, geometry_blur_noise, true, true)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", fastest);

void BM_make_scene(benchmark::State& state) {
    const host::chart_params params = bench_chart();
    for (auto _ : state) {
        const host::scene sc = host::make_scene(params);
        benchmark::DoNotOptimize(sc.marks.data());
    }
}
BENCHMARK(BM_make_scene)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", fastest);

}  // namespace
}  // namespace tovelandrix::bench

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: utl_bench_host [benchmark flags] SCAN_DIR\n");
        return 2;
    }
    tovelandrix::bench::scan_dir = argv[1];
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
