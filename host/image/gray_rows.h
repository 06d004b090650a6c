// Rows of an image as the image writers take them: gray, or RGB.
#ifndef TOVELANDRIX_HOST_GRAY_ROWS_H
#define TOVELANDRIX_HOST_GRAY_ROWS_H

#include <cstdint>
#include <vector>

#include "gray_image.h"

namespace tovelandrix::host {

struct gray_rows {
    int width;
    int height;
    const std::uint8_t* (*row)(const void* image, int y);
    const void* image;
    // Samples a pixel: 1 gray, 3 RGB (side by side in each row).
    int channels = 1;
};

// The rows of any gray image as the writers take them: straight from memory,
// or read one at a time from the scan file of an image that reads it.
class image_rows {
public:
    explicit image_rows(const gray_image& image) : image_(image) {
        if (image.plane() == nullptr) line_.resize(static_cast<std::size_t>(image.width()));
    }
    gray_rows rows() const {
        return {image_.width(), image_.height(),
                [](const void* self, int y) { return static_cast<const image_rows*>(self)->row(y); }, this};
    }
    const std::uint8_t* row(int y) const {
        if (const plane_view* plane = image_.plane()) return plane->row(y);
        image_.read_block(0, y, image_.width(), 1, line_.data());
        return line_.data();
    }

private:
    const gray_image& image_;
    mutable std::vector<std::uint8_t> line_;
};

}  // namespace tovelandrix::host

#endif
