#include "gray_image.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "random_access_file.h"
#include "recent_blocks.h"

namespace tovelandrix::host {
namespace {

void check_dimensions(int width, int height) {
    if (width < 1 || height < 1 || width > gray_image_max_dimension || height > gray_image_max_dimension) {
        throw std::invalid_argument("gray image of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels: dimensions must lie in 1.." +
                                    std::to_string(gray_image_max_dimension));
    }
}

// What the blocks remembered from a scan file may hold: many probe windows'
// worth, a fraction of what decoding the scan would take.
constexpr std::size_t recent_block_bytes = std::size_t{1} << 20;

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
    std::shared_ptr<gray_image> image(new gray_image(width, height));
    image->pixels_ = std::move(pixels);
    image->point_rows_at(image->pixels_.data());
    return image;
}

std::shared_ptr<gray_image> gray_image::from_plane(int width, int height, pixel_plane plane) {
    check_storage(width, height, plane.size(), false, "a plane of bytes");
    std::shared_ptr<gray_image> image(new gray_image(width, height));
    image->plane_ = std::move(plane);
    image->point_rows_at(image->plane_.data());
    return image;
}

void gray_image::point_rows_at(const std::uint8_t* pixels) {
    const std::size_t w = static_cast<std::size_t>(width_);
    rows_.resize(static_cast<std::size_t>(height_));
    for (std::size_t y = 0; y < rows_.size(); ++y) rows_[y] = pixels + y * w;
}

std::shared_ptr<gray_image> gray_image::from_rows(int width, int height, std::vector<const std::uint8_t*> rows,
                                                  std::shared_ptr<const void> owner) {
    check_dimensions(width, height);
    if (rows.size() != static_cast<std::size_t>(height)) {
        throw std::invalid_argument("gray image of height " + std::to_string(height) + " given " +
                                    std::to_string(rows.size()) + " rows");
    }
    if (owner == nullptr) throw std::invalid_argument("gray image rows given without an owner of their storage");
    std::shared_ptr<gray_image> image(new gray_image(width, height));
    image->rows_ = std::move(rows);
    image->owner_ = std::move(owner);
    return image;
}

std::shared_ptr<gray_image> gray_image::from_file_rows(int width, int height, std::vector<std::uint64_t> row_offsets,
                                                       std::shared_ptr<const random_access_file> file) {
    check_dimensions(width, height);
    if (row_offsets.size() != static_cast<std::size_t>(height)) {
        throw std::invalid_argument("gray image of height " + std::to_string(height) + " given " +
                                    std::to_string(row_offsets.size()) + " row offsets");
    }
    std::shared_ptr<gray_image> image = from_file_rows(width, height, std::uint64_t{0}, std::move(file));
    image->row_offsets_ = std::move(row_offsets);
    return image;
}

std::shared_ptr<gray_image> gray_image::from_file_rows(int width, int height, std::uint64_t first_row,
                                                       std::shared_ptr<const random_access_file> file) {
    check_dimensions(width, height);
    if (file == nullptr) throw std::invalid_argument("gray image rows given without their file");
    std::shared_ptr<gray_image> image(new gray_image(width, height));
    image->first_row_ = first_row;
    image->file_ = std::move(file);
    image->blocks_ = std::make_unique<recent_blocks>(recent_block_bytes);
    return image;
}

gray_image::gray_image(int width, int height) : width_(width), height_(height) {}

gray_image::~gray_image() = default;

const std::uint8_t* gray_image::mapped_row(int y) const {
    return file_->mapping() + row_offset(y);
}

void gray_image::read_block(int x0, int y0, int width, int height, std::uint8_t* out) const {
    if (x0 < 0 || y0 < 0 || width < 0 || height < 0 || x0 > width_ - width || y0 > height_ - height) {
        throw std::out_of_range("block of " + std::to_string(width) + " x " + std::to_string(height) + " pixels at (" +
                                std::to_string(x0) + ", " + std::to_string(y0) + ") is not inside the image");
    }
    const std::size_t w = static_cast<std::size_t>(width);
    if (file_ == nullptr) {
        for (int r = 0; r < height; ++r) {
            const std::size_t y = static_cast<std::size_t>(y0) + static_cast<std::size_t>(r);
            std::memcpy(out + static_cast<std::size_t>(r) * w, rows_[y] + x0, w);
        }
        return;
    }
    if (width == 0 || height == 0) return;
    std::lock_guard<std::mutex> lock(blocks_mutex_);
    std::vector<bool> remembered;
    if (blocks_->copy_rows(x0, y0, width, height, out, remembered) < height) {
        for (int r = 0; r < height; ++r) {
            if (remembered[static_cast<std::size_t>(r)]) continue;
            file_->read(row_offset(y0 + r) + static_cast<std::uint64_t>(x0), w, out + static_cast<std::size_t>(r) * w);
        }
    }
    blocks_->add(x0, y0, width, height, out);
}

}  // namespace tovelandrix::host
