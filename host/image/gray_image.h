// An 8-bit gray plane of a scanned chart, and loading one from a file.
//
// Pixel (x, y) covers [x, x+1) x [y, y+1); x runs in the main-scan direction,
// y in the sub-scan direction. Pixels are 600-dpi pixels.
#ifndef TOVELANDRIX_HOST_GRAY_IMAGE_H
#define TOVELANDRIX_HOST_GRAY_IMAGE_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovelandrix::host {

// Largest width and height accepted; larger images are refused before any
// pixel memory is allocated.
constexpr int gray_image_max_dimension = 20000;

class gray_image {
public:
    // Takes ownership of width x height pixels, row after row. Throws
    // std::invalid_argument on a size that does not match or dimensions
    // outside 1..gray_image_max_dimension.
    static std::shared_ptr<gray_image> from_pixels(int width, int height, std::vector<std::uint8_t> pixels);

    // Rows that live in storage owned by someone else (a memory-mapped file):
    // rows[y] points at width pixels; owner keeps that storage alive.
    static std::shared_ptr<gray_image> from_rows(int width, int height, std::vector<const std::uint8_t*> rows,
                                                 std::shared_ptr<const void> owner);

    int width() const { return width_; }
    int height() const { return height_; }
    // The width pixels of row y; 0 <= y < height().
    const std::uint8_t* row(int y) const { return rows_[static_cast<std::size_t>(y)]; }
    // True when the rows are read from a mapping instead of decoded memory.
    bool is_memory_mapped() const { return owner_ != nullptr; }

private:
    gray_image(int width, int height) : width_(width), height_(height) {}

    int width_;
    int height_;
    std::vector<std::uint8_t> pixels_;
    std::shared_ptr<const void> owner_;
    std::vector<const std::uint8_t*> rows_;
};

struct image_load_options {
    // Take the pixels as 600-dpi pixels whatever resolution the file states.
    bool assume_600dpi = false;
};

// A file that cannot be used as a scan; the message names the file and why.
class image_load_error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Loads a PNG, TIFF or binary PGM file into one 8-bit gray plane (colour
// becomes Rec. 601 luma, 16-bit samples are scaled to 8 bits, alpha is
// ignored). Uncompressed 8-bit PGM and uncompressed 8-bit strip TIFF are
// memory-mapped, so only the rows that are read get paged in.
// Throws image_load_error on anything that is not a usable 600-dpi image.
std::shared_ptr<const gray_image> load_gray_image(const std::string& path, const image_load_options& options = {});

}  // namespace tovelandrix::host

#endif
