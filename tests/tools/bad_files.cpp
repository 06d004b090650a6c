/*
 * Writes image files for tests: 8-bit gray or RGB PNGs through libpng, each stating its
 * resolution, a file with a PNG signature and a broken stream, and a white binary PGM. Both PNG
 * writers hand off to write_png, which differs only in colour type and bytes per row. The white
 * gray PNG builds a width × height buffer of 255 and forwards it to the pixel overload.
 */
#include "bad_files.h"

#include <png.h>

#include <cmath>
#include <stdexcept>
#include <vector>

#include "program_run.h"

namespace timing_adjust_tests {

void write_gray_png(const std::string& path, int width, int height, double dpi) {
    write_gray_png(path, width, height, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 255), dpi);
}

namespace {

void write_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels, double dpi,
               bool colour) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng jumps back here on any write error; the write struct and the file are freed before
    // throwing.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("cannot write " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, colour ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // pHYs holds pixels per metre: 600 dpi gives 600 / 0.0254 = 23622.05, rounded to 23622.
    const auto per_metre = static_cast<png_uint_32>(std::lround(dpi / 0.0254));
    png_set_pHYs(png, info, per_metre, per_metre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // A row is width bytes for gray and 3 × width for RGB, so with width 4 in RGB, row 2
        // starts at byte 24. pixels must hold height such rows.
        png_write_row(png, pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * (colour ? 3 : 1));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

}  // namespace

void write_gray_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& pixels, double dpi) {
    write_png(path, width, height, pixels, dpi, false);
}

void write_rgb_png(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb, double dpi) {
    write_png(path, width, height, rgb, dpi, true);
}

void write_corrupt_png(const std::string& path) {
    // The explicit lengths keep the embedded zero bytes that a plain C string would cut off.
    write_file(path, std::string("\x89PNG\r\n\x1a\n", 8) + std::string("\x00\x00\x00\x0dIHDR garbage that ends early", 33));
}

void write_white_pgm(const std::string& path, int width, int height) {
    write_file(path, "P5\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n" +
                         std::string(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), '\xff'));
}

}  // namespace timing_adjust_tests
