// One pixel of any gray image, read the way the scanner reads pixels.
#ifndef TESTS_SUPPORT_IMAGE_PIXELS_H
#define TESTS_SUPPORT_IMAGE_PIXELS_H

#include <cstdint>

#include "gray_image.h"

namespace testing_support {

inline int pixel(const tovelandrix::host::gray_image& image, int x, int y) {
    std::uint8_t value = 0;
    image.read_block(x, y, 1, 1, &value);
    return value;
}

}  // namespace testing_support

#endif
