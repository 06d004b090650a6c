// Reading a PNG picture back as RGB pixels, to look at what was drawn.
#ifndef TIMING_ADJUST_TESTS_PNG_PIXELS_H
#define TIMING_ADJUST_TESTS_PNG_PIXELS_H

#include <cstdint>
#include <string>
#include <vector>

namespace timing_adjust_tests {

struct rgb {
    int r, g, b;
};

struct rgb_picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // r, g, b per pixel, row after row
    rgb at(int x, int y) const;
};

// Fails the test (and returns an empty picture) when the file is no PNG.
rgb_picture read_png_rgb(const std::string& path);

// The colour is clearly red, green, blue...: that component stands above
// both others by a margin.
bool dominated_by_red(const rgb& c);
bool is_gray(const rgb& c);

}  // namespace timing_adjust_tests

#endif
