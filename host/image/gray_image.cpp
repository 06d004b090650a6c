#include "gray_image.h"

#include <string>
#include <utility>

#include "file_rows.h"
#include "random_access_file.h"

namespace tovelandrix::host {
namespace {

void check_dimensions(int width, int height) {
    if (width < 1 || height < 1 || width > gray_image_max_dimension || height > gray_image_max_dimension) {
        throw std::invalid_argument("gray image of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels: dimensions must lie in 1.." +
                                    std::to_string(gray_image_max_dimension));
    }
}

// Checks that width x height pixels fit into `size` bytes (exactly, when
// exact), naming what was given.
void check_storage(int width, int height, std::size_t size, bool exact, const char* given) {
    check_dimensions(width, height);
    const std::size_t needed = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    if (exact ? size != needed : size < needed) {
        throw std::invalid_argument("gray image of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels given " + given + " of " + std::to_string(size));
    }
}

}  // namespace

std::shared_ptr<gray_image> gray_image::from_pixels(int width, int height, std::vector<std::uint8_t> pixels) {
    check_storage(width, height, pixels.size(), true, "pixel values");
    return std::shared_ptr<gray_image>(
        new gray_image(width, height, std::make_unique<memory_rows>(width, height, std::move(pixels))));
}

std::shared_ptr<gray_image> gray_image::from_plane(int width, int height, pixel_plane plane) {
    check_storage(width, height, plane.size(), false, "a plane of bytes");
    return std::shared_ptr<gray_image>(
        new gray_image(width, height, std::make_unique<memory_rows>(width, height, std::move(plane))));
}

std::shared_ptr<gray_image> gray_image::from_rows(int width, int height, std::vector<const std::uint8_t*> rows,
                                                  std::shared_ptr<const void> owner) {
    check_dimensions(width, height);
    if (rows.size() != static_cast<std::size_t>(height)) {
        throw std::invalid_argument("gray image of height " + std::to_string(height) + " given " +
                                    std::to_string(rows.size()) + " rows");
    }
    if (owner == nullptr) throw std::invalid_argument("gray image rows given without an owner of their storage");
    return std::shared_ptr<gray_image>(
        new gray_image(width, height, std::make_unique<memory_rows>(width, std::move(rows), std::move(owner))));
}

std::shared_ptr<gray_image> gray_image::from_file_rows(int width, int height, std::vector<std::uint64_t> row_offsets,
                                                       std::shared_ptr<const random_access_file> file) {
    check_dimensions(width, height);
    if (row_offsets.size() != static_cast<std::size_t>(height)) {
        throw std::invalid_argument("gray image of height " + std::to_string(height) + " given " +
                                    std::to_string(row_offsets.size()) + " row offsets");
    }
    if (file == nullptr) throw std::invalid_argument("gray image rows given without their file");
    return std::shared_ptr<gray_image>(new gray_image(
        width, height, std::make_unique<file_rows>(width, std::move(row_offsets), 0, std::move(file))));
}

std::shared_ptr<gray_image> gray_image::from_file_rows(int width, int height, std::uint64_t first_row,
                                                       std::shared_ptr<const random_access_file> file) {
    check_dimensions(width, height);
    if (file == nullptr) throw std::invalid_argument("gray image rows given without their file");
    return std::shared_ptr<gray_image>(new gray_image(
        width, height, std::make_unique<file_rows>(width, std::vector<std::uint64_t>{}, first_row, std::move(file))));
}

std::shared_ptr<gray_image> gray_image::from_kept_region(kept_region kept, window_rows::decoder decode_again) {
    check_dimensions(kept.width(), kept.height());
    if (!decode_again) throw std::invalid_argument("gray image windows given without a way to decode the rest");
    const int width = kept.width(), height = kept.height();
    return std::shared_ptr<gray_image>(new gray_image(
        width, height, std::make_unique<window_rows>(std::move(kept), std::move(decode_again))));
}

gray_image::gray_image(int width, int height, std::unique_ptr<const pixel_source> source)
    : width_(width), height_(height), source_(std::move(source)) {}

gray_image::~gray_image() = default;

void gray_image::read_block(int x0, int y0, int width, int height, std::uint8_t* out) const {
    if (x0 < 0 || y0 < 0 || width < 0 || height < 0 || x0 > width_ - width || y0 > height_ - height) {
        throw std::out_of_range("block of " + std::to_string(width) + " x " + std::to_string(height) + " pixels at (" +
                                std::to_string(x0) + ", " + std::to_string(y0) + ") is not inside the image");
    }
    source_->read_block(x0, y0, width, height, out);
}

}  // namespace tovelandrix::host
