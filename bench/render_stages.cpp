// Renders the benchmark chart once with the scan model cut down to a stage:
// geometry alone (exact area coverage, no blur, no noise), geometry and blur,
// or everything. Run under callgrind, the differences between the stages are
// the repeatable cost of each.
//
// usage: utl_bench_render_stages geometry|blur|noise
#include <cstdio>
#include <cstring>
#include <exception>

#include "bench_chart.h"
#include "scan_render.h"
#include "scene.h"

int main(int argc, char** argv) {
    using namespace tovelandrix;
    const char* stage = argc == 2 ? argv[1] : "";
    const bool geometry = std::strcmp(stage, "geometry") == 0;
    const bool blur = std::strcmp(stage, "blur") == 0;
    const bool noise = std::strcmp(stage, "noise") == 0;
    if (!geometry && !blur && !noise) {
        std::fprintf(stderr, "usage: utl_bench_render_stages geometry|blur|noise\n");
        return 2;
    }
    try {
        host::chart_params params = bench::bench_chart();
        if (geometry) params.scan.blur_sigma_px = 0.0;
        if (!noise) params.scan.noise_sigma = 0.0;
        const host::scene sc = host::make_scene(params);
        const host::raster image = host::render_scene(sc, params.scan);
        // One pixel printed keeps the rendering from being dropped as unused.
        std::printf("%d\n", image.at(image.width / 2, image.height / 2));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "utl_bench_render_stages: %s\n", e.what());
        return 1;
    }
    return 0;
}
