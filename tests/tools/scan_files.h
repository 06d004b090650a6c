// Scan files in the formats machines send, made from the rendered charts
// with tools nobody here wrote, and read back for comparison.
#ifndef TIMING_ADJUST_TESTS_SCAN_FILES_H
#define TIMING_ADJUST_TESTS_SCAN_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace timing_adjust_tests {

struct gray_picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;
};

// A binary PGM (comments allowed) as the render command writes it.
gray_picture read_pgm(const std::string& path);

// Black where the gray value is below threshold, white elsewhere (0 / 255).
gray_picture thresholded(const gray_picture& picture, int threshold);

// An uncompressed little-endian TIFF of 1 bit per pixel (min-is-white: 1 is
// black), one strip, stating 600 dpi. strip_bytes_delta is added to the
// strip's true byte count (a TIFF whose strip lies about it).
std::string bilevel_tiff_bytes(const gray_picture& bilevel, long strip_bytes_delta = 0);

// The full path of an installed tool, or "" when it is missing.
std::string tool_path(const std::string& name);

// Runs an installed tool; fails the test when it does not exit with 0.
void run_tool(const std::string& name, const std::vector<std::string>& args);

}  // namespace timing_adjust_tests

#endif
