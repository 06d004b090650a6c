/*
 * Decodes a PNG file into a flat 8-bit RGB buffer with libpng's simplified API, so tests can
 * sample a pixel's colour and classify it as clearly red or as gray.
 */
#include "png_pixels.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>

namespace timing_adjust_tests {

rgb rgb_picture::at(int x, int y) const {
    // Three bytes per pixel, row-major; for width 10, pixel (2, 1) starts at (1 * 10 + 2) * 3 =
    // 36.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 3;
    return {pixels[i], pixels[i + 1], pixels[i + 2]};
}

rgb_picture read_png_rgb(const std::string& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    rgb_picture picture;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        ADD_FAILURE() << path << ": " << image.message;
        return picture;
    }
    // The format is set before PNG_IMAGE_SIZE below, because that size follows the format: width *
    // height * 3 for RGB.
    image.format = PNG_FORMAT_RGB;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, picture.pixels.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << image.message;
        png_image_free(&image);
        return rgb_picture{};
    }
    return picture;
}

// (200, 100, 100) is red, since 200 > 160; (200, 150, 100) is not, since 200 is below 150 + 60.
bool dominated_by_red(const rgb& c) { return c.r > c.g + 60 && c.r > c.b + 60; }

bool is_gray(const rgb& c) { return c.r == c.g && c.g == c.b; }

}  // namespace timing_adjust_tests
