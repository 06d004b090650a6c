// Writes the scans the process benchmarks read: the benchmark chart as PNG,
// JPEG (quality 90), uncompressed strip TIFF, Deflate TIFF and PGM, and the same chart in the
// corner of a scan of four times the area (twice the width and the length,
// the rest background) as PGM and strip TIFF; and the chart laid on a dark
// bed by an office flatbed (20 mm of bed, tilted 0.5 degree, 600 dpi) as PNG,
// whose sheet the analysis finds.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_chart.h"
#include "chart_synth.h"
#include "gray_image.h"
#include "image_writer.h"
#include "office_scan.h"

namespace tovelandrix::bench {
namespace {

// libtiff's own warnings would only clutter the benchmark output.
void quiet(const char*, const char*, va_list) {}

void write_deflate_tiff(const host::gray_image& image, const std::string& path) {
    TIFFSetWarningHandler(quiet);
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (tif == nullptr) throw std::runtime_error(path + ": cannot create");
    std::unique_ptr<TIFF, void (*)(TIFF*)> guard(tif, TIFFClose);
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(image.width())) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(image.height())) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, 600.0) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, 600.0) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint8_t> row(static_cast<std::size_t>(image.width()));
    for (int y = 0; ok && y < image.height(); ++y) {
        image.read_block(0, y, image.width(), 1, row.data());
        ok = TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    if (!ok) throw std::runtime_error(path + ": cannot write");
}

// The chart in the top-left corner of a scan twice as wide and twice as long.
std::shared_ptr<host::gray_image> four_times_the_area(const host::gray_image& chart, std::uint8_t background) {
    const int w = 2 * chart.width();
    const int h = 2 * chart.height();
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), background);
    for (int y = 0; y < chart.height(); ++y) {
        chart.read_block(0, y, chart.width(), 1, pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w));
    }
    return host::gray_image::from_pixels(w, h, std::move(pixels));
}

}  // namespace
}  // namespace tovelandrix::bench

int main(int argc, char** argv) {
    using namespace tovelandrix;
    if (argc != 2) {
        std::fprintf(stderr, "usage: utl_bench_make_scans OUTDIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    try {
        const host::chart_params params = bench::bench_chart();
        const std::shared_ptr<host::gray_image> chart = host::render_chart(params);
        host::write_image(*chart, dir + "/a3.png", host::image_format::png);
        host::write_image(*chart, dir + "/a3.jpg", host::image_format::jpeg);
        host::write_image(*chart, dir + "/a3.tiff", host::image_format::tiff);
        bench::write_deflate_tiff(*chart, dir + "/a3-deflate.tiff");
        host::write_image(*chart, dir + "/a3.pgm", host::image_format::pgm);
        const auto large = bench::four_times_the_area(*chart, static_cast<std::uint8_t>(params.scan.background));
        host::write_image(*large, dir + "/a3x4.pgm", host::image_format::pgm);
        host::write_image(*large, dir + "/a3x4.tiff", host::image_format::tiff);
        host::chart_params on_bed = params;
        on_bed.scan.background = 40;  // a dark lid
        host::office_scan office;
        office.bed_mm = 20;
        office.tilt_deg = 0.5;
        office.dpi = 600;
        host::write_image(*host::render_office_scan(on_bed, office).image, dir + "/a3-bed.png",
                          host::image_format::png);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "utl_bench_make_scans: %s\n", e.what());
        return 1;
    }
    return 0;
}
