// An 8-bit gray image of a scanned chart, and loading one from a file.
//
// host/image reads scan files of every kind a machine sends into one gray
// image, whose pixels either are held in memory or are read from the file
// as they are asked for.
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

#include "image_load_error.h"
#include "kept_region.h"
#include "memory_rows.h"
#include "pixel_block.h"
#include "pixel_plane.h"
#include "pixel_source.h"
#include "window_rows.h"

namespace tovelandrix::host {

class random_access_file;

// Largest width and height accepted; larger images are refused before any
// pixel memory is allocated.
constexpr int gray_image_max_dimension = 20000;

class gray_image {
public:
    // Takes ownership of width x height pixels, row after row. Throws
    // std::invalid_argument on a size that does not match or dimensions
    // outside 1..gray_image_max_dimension.
    static std::shared_ptr<gray_image> from_pixels(int width, int height, std::vector<std::uint8_t> pixels);

    // Takes a decoded plane of at least width x height pixels, row after
    // row. Throws like from_pixels.
    static std::shared_ptr<gray_image> from_plane(int width, int height, pixel_plane plane);

    // Rows that live in storage owned by someone else: rows[y] points at
    // width pixels; owner keeps that storage alive.
    static std::shared_ptr<gray_image> from_rows(int width, int height, std::vector<const std::uint8_t*> rows,
                                                 std::shared_ptr<const void> owner);

    // Rows read from the file where they lie: row y is the width bytes at
    // row_offsets[y], which the caller has checked lie inside the file.
    static std::shared_ptr<gray_image> from_file_rows(int width, int height, std::vector<std::uint64_t> row_offsets,
                                                      std::shared_ptr<const random_access_file> file);

    // The same for rows one after the other: row y at first_row + y * width.
    static std::shared_ptr<gray_image> from_file_rows(int width, int height, std::uint64_t first_row,
                                                      std::shared_ptr<const random_access_file> file);

    // The probe windows of a scan decoded once (kept), and how to decode it
    // again for a block outside them.
    static std::shared_ptr<gray_image> from_kept_region(kept_region kept, window_rows::decoder decode_again);

    ~gray_image();
    gray_image(const gray_image&) = delete;
    gray_image& operator=(const gray_image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // Copies the pixels [x0, x0 + width) x [y0, y0 + height), row after row,
    // into out (width * height bytes): the one way to read any image's
    // pixels. The block must lie inside the image (std::out_of_range
    // otherwise). An image read from its file reads just these pixels from
    // it and throws image_load_error when the file can no longer be read.
    void read_block(int x0, int y0, int width, int height, std::uint8_t* out) const;

    // The rows themselves, for an image held in memory; nullptr for one read
    // from its file.
    const memory_rows* rows_in_memory() const { return source_->in_memory(); }

    // True when the pixels are read from the scan file as needed instead of
    // being held in memory.
    bool reads_from_file() const { return rows_in_memory() == nullptr; }

    // True when the scan was bilevel (black and white only): an edge then
    // falls on a pixel boundary and is known to about half a pixel.
    bool bilevel() const { return bilevel_; }
    void set_bilevel(bool bilevel) { bilevel_ = bilevel; }

private:
    gray_image(int width, int height, std::unique_ptr<const pixel_source> source);

    int width_;
    int height_;
    std::unique_ptr<const pixel_source> source_;
    bool bilevel_ = false;
};

struct image_load_options {
    // Take the pixels as 600-dpi pixels whatever resolution the file states.
    bool assume_600dpi = false;
    // The page to read of a file holding several (TIFF, PDF), from 1.
    int page = 1;
    // When not empty, a compressed scan is decoded keeping only the pixels
    // of these blocks (the probe windows): a block read outside them is
    // decoded again from the file, which costs a whole decoding. Pixels are
    // the same either way. Uncompressed scans are read from the file anyway.
    std::vector<pixel_block> keep_only;
};

// Loads a PNG, TIFF, JPEG, binary PGM or PDF file (the scanned image of one
// page) into one 8-bit gray plane (colour becomes Rec. 601 luma, 16-bit
// samples are scaled to 8 bits, alpha is ignored, bilevel pixels become 0 and
// 255). Uncompressed 8-bit PGM and uncompressed 8-bit strip TIFF are not
// decoded: their pixels are read from the file as they are asked for.
// With options.keep_only, PNG, JPEG and compressed TIFF keep only those
// blocks' pixels.
// Throws image_load_error on anything that is not a usable 600-dpi image.
std::shared_ptr<const gray_image> load_gray_image(const std::string& path, const image_load_options& options = {});

}  // namespace tovelandrix::host

#endif
