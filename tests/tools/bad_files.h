// Files that are not usable scans, written by the tests.
#ifndef TIMING_ADJUST_TESTS_BAD_FILES_H
#define TIMING_ADJUST_TESTS_BAD_FILES_H

#include <cstdint>
#include <string>
#include <vector>

namespace timing_adjust_tests {

// A valid 8-bit gray PNG of width x height white pixels stating dpi.
void write_gray_png(const std::string& path, int width, int height, double dpi);

// The same with the given pixels, row after row.
void write_gray_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels, double dpi);

// An 8-bit RGB PNG of the given pixels (R, G, B each), stating dpi.
void write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb, double dpi);

// A PNG signature followed by bytes that are no PNG stream.
void write_corrupt_png(const std::string& path);

// A binary PGM of width x height white pixels.
void write_white_pgm(const std::string& path, int width, int height);

}  // namespace timing_adjust_tests

#endif
