#include "image_writer.h"

#include <png.h>
#include <zlib.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output_file.h"
#include "chart_params.h"

namespace tovelandrix::host {
namespace {

constexpr png_uint_32 png_px_per_metre = 23622;  // 600 dpi

struct png_failure {
    char message[256];
};

void png_error_to_buffer(png_structp png, png_const_charp message) {
    auto* failure = static_cast<png_failure*>(png_get_error_ptr(png));
    std::snprintf(failure->message, sizeof failure->message, "%s", message != nullptr ? message : "libpng error");
    png_longjmp(png, 1);
}

void png_ignore_warning(png_structp, png_const_charp) {}

// Plain C-style body: nothing with a destructor lives across setjmp.
bool write_png_rows(std::FILE* fp, const gray_rows& rows, png_uint_32 px_per_metre, png_failure* failure) {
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
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, fp);
    // Scans are noisy: stronger compression gains little and costs seconds.
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, 0, PNG_FILTER_SUB);
    png_set_IHDR(png, info, static_cast<png_uint_32>(rows.width), static_cast<png_uint_32>(rows.height), 8,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (px_per_metre != 0) png_set_pHYs(png, info, px_per_metre, px_per_metre, PNG_RESOLUTION_METER);
    png_write_info(png, info);
    for (int y = 0; y < rows.height; ++y) png_write_row(png, rows.row(rows.image, y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

void write_png(const gray_rows& rows, output_file& out, png_uint_32 px_per_metre = png_px_per_metre) {
    std::FILE* fp = ::fdopen(out.take_fd(), "wb");
    if (fp == nullptr) out.fail(std::strerror(errno));
    png_failure failure{};
    const bool ok = write_png_rows(fp, rows, px_per_metre, &failure);
    const bool io_error = std::ferror(fp) != 0;
    const bool closed = std::fclose(fp) == 0;
    if (!ok) out.fail(failure.message);
    if (io_error || !closed) out.fail("write error");
}

int tiff_error_handler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* message = static_cast<std::string*>(user);
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    if (message->empty()) *message = std::string(module != nullptr ? module : "libtiff") + ": " + buffer;
    return 1;
}

int tiff_warning_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

void write_tiff(const gray_rows& rows, output_file& out) {
    std::string message;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error_handler, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning_handler, nullptr);
    const int fd = out.take_fd();
    TIFF* tif = TIFFFdOpenExt(fd, out.temp_path().c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        ::close(fd);
        out.fail(message.empty() ? "libtiff could not open the file" : message);
    }
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rows.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8) && TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
              TIFFSetField(tif, TIFFTAG_XRESOLUTION, 600.0) && TIFFSetField(tif, TIFFTAG_YRESOLUTION, 600.0) &&
              TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH) &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    std::vector<std::uint8_t> line(static_cast<std::size_t>(rows.width));
    for (int y = 0; ok && y < rows.height; ++y) {
        std::memcpy(line.data(), rows.row(rows.image, y), line.size());
        ok = TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    ok = ok && TIFFFlush(tif) == 1;
    TIFFClose(tif);  // closes fd
    if (!ok) out.fail(message.empty() ? "libtiff write error" : message);
}

void write_pgm(const gray_rows& rows, output_file& out) {
    std::FILE* fp = ::fdopen(out.take_fd(), "wb");
    if (fp == nullptr) out.fail(std::strerror(errno));
    std::fprintf(fp, "P5\n# 600 dpi\n%d %d\n255\n", rows.width, rows.height);
    for (int y = 0; y < rows.height; ++y) {
        std::fwrite(rows.row(rows.image, y), 1, static_cast<std::size_t>(rows.width), fp);
    }
    const bool io_error = std::ferror(fp) != 0;
    const bool closed = std::fclose(fp) == 0;
    if (io_error || !closed) out.fail("write error");
}

void write_rows(const gray_rows& rows, output_file& out, image_format format) {
    if (rows.width <= 0 || rows.height <= 0) out.fail("the image is empty");
    switch (format) {
        case image_format::png:
            write_png(rows, out);
            break;
        case image_format::tiff:
            write_tiff(rows, out);
            break;
        case image_format::pgm:
            write_pgm(rows, out);
            break;
        default:
            out.fail("unknown image format");
    }
}

std::string lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The rows of any gray image as the writers take them: straight from memory,
// or read one at a time from the scan file of an image that reads it.
class image_rows {
public:
    explicit image_rows(const gray_image& image) : image_(image) {
        if (image.rows_in_memory() == nullptr) line_.resize(static_cast<std::size_t>(image.width()));
    }
    gray_rows rows() const {
        return {image_.width(), image_.height(),
                [](const void* self, int y) { return static_cast<const image_rows*>(self)->row(y); }, this};
    }

private:
    const std::uint8_t* row(int y) const {
        if (const memory_rows* rows = image_.rows_in_memory()) return rows->row(y);
        image_.read_block(0, y, image_.width(), 1, line_.data());
        return line_.data();
    }
    const gray_image& image_;
    mutable std::vector<std::uint8_t> line_;
};

}  // namespace

image_format image_format_from_name(const std::string& name) {
    const std::string n = lower(name);
    if (n == "png") return image_format::png;
    if (n == "tiff" || n == "tif") return image_format::tiff;
    if (n == "pgm") return image_format::pgm;
    throw invalid_chart_error("unknown image format '" + name + "' (expected png, tiff or pgm)");
}

image_format image_format_from_path(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return image_format::png;
    return image_format_from_name(path.substr(dot + 1));
}

void write_image(const gray_image& image, output_file& out, image_format format) {
    const image_rows rows_of_image(image);
    const gray_rows rows = rows_of_image.rows();
    write_rows(rows, out, format);
}

void write_gray_png(const gray_image& image, double dots_per_inch, output_file& out) {
    if (!(dots_per_inch >= 0 && dots_per_inch < 1e6)) out.fail("no resolution to state");
    const image_rows rows_of_image(image);
    const gray_rows rows = rows_of_image.rows();
    write_png(rows, out, static_cast<png_uint_32>(std::lround(dots_per_inch / 0.0254)));
}

void write_image(const raster& image, output_file& out, image_format format) {
    if (image.width < 0 || image.height < 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        out.fail("the image's pixels do not match its size");
    }
    const gray_rows rows{image.width, image.height,
                         [](const void* img, int y) { return static_cast<const raster*>(img)->row(y); }, &image};
    write_rows(rows, out, format);
}

void write_image(const gray_image& image, const std::string& path, image_format format) {
    output_file out(path);
    write_image(image, out, format);
    out.commit();
}

void write_image(const raster& image, const std::string& path, image_format format) {
    output_file out(path);
    write_image(image, out, format);
    out.commit();
}

}  // namespace tovelandrix::host
