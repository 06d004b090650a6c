/*
 * Encodes rows of 8-bit gray, 8-bit RGB or packed 1-bit gray as a PNG into the output file's
 * descriptor. write_gray_png turns an image into rows and dots per inch into pixels per metre.
 * write_png wraps the descriptor in a stdio stream and hands it to write_png_rows, which drives
 * libpng. libpng's errors come back as a longjmp whose message sits in a png_failure, and every
 * failure is reported through out.fail.
 */
#include "png_writer.h"

#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace tovelandrix::host {
namespace {

struct png_failure {
    char message[256];
};

// libpng's error callback must not return: the message is copied into the png_failure given as
// error pointer, and the longjmp lands at the setjmp in write_png_rows.
void png_error_to_buffer(png_structp png, png_const_charp message) {
    auto* failure = static_cast<png_failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message != nullptr ? message : "libpng error");
    png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// Plain C-style body: nothing with a destructor lives across setjmp.
bool write_png_rows(std::FILE* fp, const gray_rows& rows, int bit_depth, png_uint_32 px_per_metre,
                    png_failure* failure) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, failure, png_error_to_buffer, png_ignore_warning);
    if (png == nullptr) {
        std::snprintf(failure->message, sizeof failure->message, "libpng could not start");
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        std::snprintf(failure->message, sizeof failure->message, "libpng could not start");
        return false;
    }
    // Any libpng error after this point jumps back here with png and info still to be freed.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    // Scans are noisy: stronger compression gains little and costs seconds.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width), static_cast<png_uint_32>(rows.height), bit_depth,
                 rows.channels == 3 ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // With 0 no pHYs chunk is written; 600 dpi gives 600 / 0.0254 = 23622 pixels per metre.
    if (px_per_metre != 0) png_set_pHYs(png, info, px_per_metre, px_per_metre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < rows.height; ++y) png_write_row(png, rows.row(rows.image, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

void write_png(const gray_rows& rows, output_file& out, unsigned int px_per_metre, int bit_depth) {
    std::FILE* fp = ::fdopen(out.take_fd(), "wb");
    if (fp == nullptr) out.fail(std::strerror(errno));
    png_failure failure{};
    const bool ok = write_png_rows(fp, rows, bit_depth, px_per_metre, &failure);
    // ferror is read before fclose frees the stream; a buffered write can still fail at fclose,
    // hence both checks.
    const bool io_error = std::ferror(fp) != 0;
    const bool closed = std::fclose(fp) == 0;
    // libpng's own message is reported before a plain write error.
    if (!ok) out.fail(failure.message);
    if (io_error || !closed) out.fail("write error");
}

void write_gray_png(const gray_image& image, double dots_per_inch, output_file& out) {
    // The negated test also refuses NaN, and the bound keeps the rounded pixels per metre within
    // unsigned int; 300 dpi gives 11811.
    if (!(dots_per_inch >= 0 && dots_per_inch < 1e6)) out.fail("no resolution to state");
    const image_rows rows_of_image(image);
    const gray_rows rows = rows_of_image.rows();
    write_png(rows, out, static_cast<unsigned int>(std::lround(dots_per_inch / 0.0254)));
}

}  // namespace tovelandrix::host
