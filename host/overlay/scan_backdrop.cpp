#include "scan_backdrop.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace tovelandrix::host::overlay_detail {
namespace {

// Dimmed white and dimmed black.
constexpr double dimmed_white = 200.0;
constexpr double dimmed_black = 48.0;

std::uint32_t gray_pixel(unsigned char level) {
    return (std::uint32_t{level} << 16) | (std::uint32_t{level} << 8) | std::uint32_t{level};
}

cairo_surface_t* new_rgb_surface(int width, int height) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return surface;
}

}  // namespace

unsigned char dimmed_level(double gray) {
    const double level = dimmed_black + (dimmed_white - dimmed_black) * std::clamp(gray, 0.0, 255.0) / 255.0;
    return static_cast<unsigned char>(std::lround(level));
}

int reduction_factor(int width, int height, int max_side) {
    const int longer = std::max(width, height);
    if (max_side < 1) max_side = 1;
    return std::max(1, (longer + max_side - 1) / max_side);
}

namespace {

// The reduced, dimmed scan into the surface's pixels.
void fill_backdrop(const gray_image& scan, int factor, unsigned char* data, int stride, int out_w, int out_h) {
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(out_w));
    const std::size_t w = static_cast<std::size_t>(scan.width());
    std::vector<std::uint8_t> rows_read(w * static_cast<std::size_t>(factor));
    for (int oy = 0; oy < out_h; ++oy) {
        std::fill(sums.begin(), sums.end(), 0);
        const int y_begin = oy * factor;
        const int y_end = std::min(scan.height(), y_begin + factor);
        scan.read_block(0, y_begin, scan.width(), y_end - y_begin, rows_read.data());
        for (int y = y_begin; y < y_end; ++y) {
            const std::uint8_t* row = rows_read.data() + static_cast<std::size_t>(y - y_begin) * w;
            for (std::size_t x = 0; x < w; ++x) sums[x / static_cast<std::size_t>(factor)] += row[x];
        }
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(oy) * stride);
        const int rows = y_end - y_begin;
        for (int ox = 0; ox < out_w; ++ox) {
            const int cols = std::min(scan.width(), (ox + 1) * factor) - ox * factor;
            const double mean = static_cast<double>(sums[static_cast<std::size_t>(ox)]) / (rows * cols);
            out[ox] = gray_pixel(dimmed_level(mean));
        }
    }
}

}  // namespace

cairo_surface_t* make_backdrop(const gray_image& scan, int factor) {
    const int out_w = (scan.width() + factor - 1) / factor;
    const int out_h = (scan.height() + factor - 1) / factor;
    cairo_surface_t* surface = new_rgb_surface(out_w, out_h);
    if (surface == nullptr) return nullptr;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);

    try {
        fill_backdrop(scan, factor, data, stride, out_w, out_h);
    } catch (...) {
        cairo_surface_destroy(surface);
        throw;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

cairo_surface_t* make_crop(const gray_image& scan, int x0, int y0, int width, int height) {
    // Read first: a scan file that can no longer be read throws before
    // anything needs freeing.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    scan.read_block(x0, y0, width, height, pixels.data());
    cairo_surface_t* surface = new_rgb_surface(width, height);
    if (surface == nullptr) return nullptr;
    cairo_surface_flush(surface);
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) out[x] = gray_pixel(dimmed_level(row[x]));
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace tovelandrix::host::overlay_detail
