/*
 * Turns a gray scan into dimmed RGB24 cairo surfaces, either the whole scan reduced by a whole
 * factor or one rectangle at full size. make_backdrop streams every scan row through
 * backdrop_rows, which sums factor x factor blocks and writes each output row as soon as its band
 * of input rows is complete; make_crop reads the block at once. Both pass each level through
 * dimmed_level and gray_pixel and write straight into the surface's memory between
 * cairo_surface_flush and cairo_surface_mark_dirty, so cairo sees the new pixels.
 */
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

// RGB24 keeps a pixel in 32 bits with red, green and blue in the low three bytes and the top byte
// unused; the same level in all three gives a gray.
std::uint32_t gray_pixel(unsigned char level) {
    return (std::uint32_t{level} << 16) | (std::uint32_t{level} << 8) | std::uint32_t{level};
}

// Cairo hands back an error surface rather than null when it cannot create one, so the status is
// checked and that surface destroyed before returning null.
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
    // Maps 0..255 linearly onto 48..200: 0 gives 48, 255 gives 200, 127.5 gives 124; levels
    // outside 0..255 are clamped first.
    const double level = dimmed_black + (dimmed_white - dimmed_black) * std::clamp(gray, 0.0, 255.0) / 255.0;
    return static_cast<unsigned char>(std::lround(level));
}

int reduction_factor(int width, int height, int max_side) {
    const int longer = std::max(width, height);
    if (max_side < 1) max_side = 1;
    // Ceiling division: a longer side of 4500 with max_side 2000 gives (4500 + 1999) / 2000 = 3,
    // and 4000 gives 2.
    return std::max(1, (longer + max_side - 1) / max_side);
}

namespace {

// The reduced, dimmed scan into the surface's pixels, made as the rows go
// by in one pass over the scan: a band of factor rows summed at a time.
class backdrop_rows final : public row_observer {
public:
    backdrop_rows(int factor, unsigned char* data, int stride, int out_w)
        : factor_(factor), data_(data), stride_(stride), sums_(static_cast<std::size_t>(out_w)) {}

    bool watch(int width, int height, double /*stated_dpi*/) override {
        width_ = width;
        height_ = height;
        return true;
    }
    void row(int y, const std::uint8_t* pixels) override {
        const std::size_t w = static_cast<std::size_t>(width_);
        const std::size_t f = static_cast<std::size_t>(factor_);
        // Column x adds to output column x / factor; sums_ is 64-bit, so a block of factor squared
        // levels cannot overflow it.
        for (std::size_t x = 0; x < w; ++x) sums_[x / f] += pixels[x];
        const int oy = y / factor_;
        // The last band may be shorter: for height 10 and factor 4, rows 8 and 9 form band 2,
        // y_end is min(10, 12) = 10, and it finishes at y = 9 with 2 rows.
        const int y_end = std::min(height_, (oy + 1) * factor_);
        if (y + 1 == y_end) finish_band(oy, y_end - oy * factor_);
    }

private:
    void finish_band(int oy, int rows) {
        auto* out = reinterpret_cast<std::uint32_t*>(data_ + static_cast<std::ptrdiff_t>(oy) * stride_);
        for (std::size_t ox = 0; ox < sums_.size(); ++ox) {
            // Columns this output pixel covers; for width 10 and factor 4, column 2 covers min(10,
            // 12) - 8 = 2.
            const int cols = std::min(width_, (static_cast<int>(ox) + 1) * factor_) - static_cast<int>(ox) * factor_;
            const double mean = static_cast<double>(sums_[ox]) / (rows * cols);
            out[ox] = gray_pixel(dimmed_level(mean));
        }
        // The sums are cleared so that the next band starts from zero.
        std::fill(sums_.begin(), sums_.end(), 0);
    }

    int factor_;
    unsigned char* data_;
    int stride_;
    std::vector<std::uint64_t> sums_;
    int width_ = 0;
    int height_ = 0;
};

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
        backdrop_rows rows(factor, data, stride, out_w);
        scan.read_rows(rows);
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
        // The block comes back row-major with width bytes per row, while the surface rows are
        // stride bytes apart.
        const std::uint8_t* row = pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        auto* out = reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < width; ++x) out[x] = gray_pixel(dimmed_level(row[x]));
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

}  // namespace tovelandrix::host::overlay_detail
