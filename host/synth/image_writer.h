// Writing 8-bit gray scans that state 600 dpi: PNG (libpng, pHYs 23622 px/m),
// TIFF (libtiff, uncompressed strips, 600 px/inch) or binary PGM (a comment
// line; the format has no resolution field).
#ifndef TOVELANDRIX_HOST_SYNTH_IMAGE_WRITER_H
#define TOVELANDRIX_HOST_SYNTH_IMAGE_WRITER_H

#include <cstdint>
#include <string>

#include "gray_image.h"
#include "output_file.h"
#include "raster.h"

namespace tovelandrix::host {

enum class image_format { png, tiff, pgm };

// "png", "tiff"/"tif", "pgm"; throws invalid_chart_error otherwise.
image_format image_format_from_name(const std::string& name);
// From the path's extension (case-insensitive); PNG when there is none.
// Throws invalid_chart_error on an extension of another format.
image_format image_format_from_path(const std::string& path);

// Rows of an image as the writers take them.
struct gray_rows {
    int width;
    int height;
    const std::uint8_t* (*row)(const void* image, int y);
    const void* image;
};

// Writes the image into out, which the caller commits; throws
// output_file_error.
void write_image(const gray_image& image, output_file& out, image_format format);
void write_image(const raster& image, output_file& out, image_format format);

// Writes the image to path on its own (a set of one output); throws
// output_file_error and leaves nothing behind on failure.
void write_image(const gray_image& image, const std::string& path, image_format format);
void write_image(const raster& image, const std::string& path, image_format format);

// Writes the image as an 8-bit gray PNG stating this resolution (none when
// 0) into out's temporary file, which the caller then commits (or drops);
// throws output_file_error.
void write_gray_png(const gray_image& image, double dots_per_inch, output_file& out);

}  // namespace tovelandrix::host

#endif
