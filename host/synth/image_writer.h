// Writing gray (or RGB) scans that state their resolution, 600 dpi unless the
// encoding names another or says it states none: PNG (libpng, pHYs, 23622 px/m at 600 dpi), TIFF
// (libtiff, px/inch), JPEG (libjpeg-turbo, JFIF density in dpi), PDF (qpdf:
// the scan as the page's image, drawn at that resolution) or binary PGM (a
// comment line; the format has no resolution field). PNG, TIFF and PDF
// also take the scan bilevel, as a scanner in black-and-white mode gives it:
// 1-bit PNG, CCITT Group 4 TIFF, 1-bit Flate PDF image.
#ifndef TOVELANDRIX_HOST_SYNTH_IMAGE_WRITER_H
#define TOVELANDRIX_HOST_SYNTH_IMAGE_WRITER_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bilevel.h"
#include "gray_image.h"
#include "gray_rows.h"
#include "output_file.h"
#include "raster.h"

namespace tovelandrix::host {

enum class image_format { png, tiff, pgm, jpeg, pdf };

// How a scan is written.
struct image_encoding {
    image_format format = image_format::png;
    int jpeg_quality = 90;  // 1..100, JPEG only
    bilevel_mode bilevel = bilevel_mode::none;
    // The gray levels the bilevel scan makes black and white.
    int toner = 0;
    int paper = 255;
    // The resolution the file states, 150..1200 dpi; none when
    // states_resolution is false (a photograph): PNG without pHYs, TIFF
    // without resolution tags, JPEG's JFIF density a pixel aspect ratio of
    // 1:1, PGM without its comment line; a PDF page's size would state one,
    // so PDF is refused.
    int dpi = 600;
    bool states_resolution = true;
    // The pages' samples a pixel: 1 gray, 3 RGB (PNG, TIFF, JPEG, PDF; not
    // PGM, not bilevel).
    int channels = 1;
};

// Throws invalid_chart_error when the format cannot take the encoding:
// bilevel with PGM or JPEG, a quality out of 1..100, RGB with PGM or
// bilevel, no resolution with PDF.
void check_encoding(const image_encoding& encoding);
// Whether a file of this format holds several pages (TIFF, PDF).
bool holds_pages(image_format format);

// "png", "tiff"/"tif", "pgm", "jpeg"/"jpg", "pdf"; throws invalid_chart_error
// otherwise.
image_format image_format_from_name(const std::string& name);
// From the path's extension (case-insensitive); PNG when there is none.
// Throws invalid_chart_error on an extension of another format.
image_format image_format_from_path(const std::string& path);

// Writes the image into out, which the caller commits; throws
// output_file_error.
void write_image(const gray_image& image, output_file& out, image_format format);
void write_image(const raster& image, output_file& out, image_format format);

// Writes the image, or the images as the pages of one file (TIFF or PDF),
// with the encoding into out, which the caller commits; throws
// output_file_error (invalid_chart_error on an encoding check_encoding
// refuses).
void write_image(const gray_image& image, output_file& out, const image_encoding& encoding);
void write_pages(const std::vector<std::shared_ptr<const gray_image>>& pages, output_file& out,
                 const image_encoding& encoding);
// The same for rasters, gray or RGB as encoding.channels says (a raster of
// other channels is an output_file_error).
void write_image(const raster& image, output_file& out, const image_encoding& encoding);
void write_pages(const std::vector<const raster*>& pages, output_file& out, const image_encoding& encoding);

// Writes the image to path on its own (a set of one output); throws
// output_file_error and leaves nothing behind on failure.
void write_image(const gray_image& image, const std::string& path, image_format format);
void write_image(const raster& image, const std::string& path, image_format format);

}  // namespace tovelandrix::host

#endif
