#include "gray_image.h"

#include <string>
#include <utility>

namespace tovelandrix::host {
namespace {

void check_dimensions(int width, int height) {
    if (width < 1 || height < 1 || width > gray_image_max_dimension || height > gray_image_max_dimension) {
        throw std::invalid_argument("gray image of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels: dimensions must lie in 1.." +
                                    std::to_string(gray_image_max_dimension));
    }
}

}  // namespace

std::shared_ptr<gray_image> gray_image::from_pixels(int width, int height, std::vector<std::uint8_t> pixels) {
    check_dimensions(width, height);
    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    if (pixels.size() != w * h) {
        throw std::invalid_argument("gray image of " + std::to_string(width) + " x " + std::to_string(height) +
                                    " pixels given " + std::to_string(pixels.size()) + " pixel values");
    }
    std::shared_ptr<gray_image> image(new gray_image(width, height));
    image->pixels_ = std::move(pixels);
    image->rows_.resize(h);
    for (std::size_t y = 0; y < h; ++y) image->rows_[y] = image->pixels_.data() + y * w;
    return image;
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

}  // namespace tovelandrix::host
