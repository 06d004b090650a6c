// Seeds of the scan-file target, made with the chart synthesizer: whole
// synthesized engine and DP scans, and small cut-outs around a chart edge,
// in each file format the loader reads. Each seed is the option byte of the
// target followed by the file.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "chart_synth.h"
#include "format_seeds.h"
#include "scan_seeds.h"

namespace tovelandrix::fuzz {
namespace {

void write_seed(const std::filesystem::path& image_file, const std::filesystem::path& seed_file,
                unsigned char option) {
    std::ifstream in(image_file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream out(seed_file, std::ios::binary);
    out.put(static_cast<char>(option));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!in || !out) throw std::runtime_error("cannot write seed " + seed_file.string());
    std::filesystem::remove(image_file);
}

host::raster cut(const host::gray_image& image, int x0, int y0, int width, int height) {
    host::raster r;
    r.width = width;
    r.height = height;
    r.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        image.read_block(x0, y0 + y, width, 1, r.row(y));
    }
    return r;
}

}  // namespace

void write_scan_seeds(const std::filesystem::path& dir, bool whole_scans) {
    host::chart_params engine;
    engine.kind = host::chart_kind::engine;
    engine.mis.du_mm = 0.4;
    engine.mis.dv_mm = -0.3;
    engine.mis.skew_mrad = 0.5;
    engine.scan.blur_sigma_px = 1.0;
    engine.scan.noise_sigma = 2.0;
    engine.scan.seed = 7;
    engine.scan.toner = 20;
    engine.scan.paper_level = 235;
    engine.scan.background = 40;
    host::chart_params dp = engine;
    dp.kind = host::chart_kind::dp;
    dp.paper = host::paper::ledger_11x17;

    const std::filesystem::path tmp = dir / "tmp-image";
    // Around the top edge of the mark that the first V_TOP window looks at
    // (window 591, 236, 32 x 472; the edge near 472). Only that region is
    // rendered, which keeps the quick replay quick.
    const host::pixel_rect mark_rect{560, 430, 96, 80};
    const host::raster mark =
        cut(*host::render_chart_regions(engine, {mark_rect}), mark_rect.x, mark_rect.y, mark_rect.width, mark_rect.height);
    const struct {
        const char* name;
        host::image_format format;
    } formats[] = {{"png", host::image_format::png}, {"tiff", host::image_format::tiff}, {"pgm", host::image_format::pgm}};
    for (const auto& f : formats) {
        host::write_image(mark, tmp.string(), f.format);
        write_seed(tmp, dir / (std::string("mark-") + f.name), 0);
        host::write_image(mark, tmp.string(), f.format);
        write_seed(tmp, dir / (std::string("mark-any-dpi-") + f.name), 1);
    }
    host::write_image(mark, tmp.string(), host::image_format::png);
    write_seed(tmp, dir / "mark-windows-png", 4);
    write_format_seeds(dir, "mark", mark.width, mark.height, mark.pixels);
    if (whole_scans) {
        host::write_image(*host::render_chart(engine), tmp.string(), host::image_format::png);
        write_seed(tmp, dir / "engine-a3-png", 0);
        host::write_image(*host::render_chart(dp), tmp.string(), host::image_format::png);
        write_seed(tmp, dir / "dp-11x17-png", 0);
    }
}

}  // namespace tovelandrix::fuzz
