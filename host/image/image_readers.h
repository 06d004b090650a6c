// The format readers behind load_gray_image, and what they share.
#ifndef TOVELANDRIX_HOST_IMAGE_READERS_H
#define TOVELANDRIX_HOST_IMAGE_READERS_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gray_image.h"
#include "gray_row_sink.h"
#include "random_access_file.h"
#include "pixel_plane.h"

namespace tovelandrix::host::detail {

// A load failure: image_load_error with the message "<path>: <reason>".
[[noreturn]] void fail(const std::string& path, const std::string& reason);

// Refuses zero dimensions and anything beyond gray_image_max_dimension, so
// that nothing is allocated for an absurd header.
void check_dimensions(const std::string& path, std::uint64_t width, std::uint64_t height);

// Refuses a stated resolution more than 0.1 % away from 600 dpi in either
// direction, unless the options say to take the pixels as 600-dpi pixels.
// A file that states no resolution passes.
void check_resolution(const std::string& path, double x_dpi, double y_dpi, const image_load_options& options);

// Each reader decodes the file load_gray_image opened and recognised.
using scan_file = std::shared_ptr<const random_access_file>;
std::shared_ptr<const gray_image> read_png(const scan_file& file, const image_load_options& options);
std::shared_ptr<const gray_image> read_tiff(const scan_file& file, const image_load_options& options);
std::shared_ptr<const gray_image> read_pgm(const scan_file& file, const image_load_options& options);
std::shared_ptr<const gray_image> read_jpeg(const scan_file& file, const image_load_options& options);

// Decodes JPEG data (gray, YCbCr or RGB) to gray rows into sink, which must
// be the data's size; errors name path.
void decode_jpeg_into(const std::string& path, const std::uint8_t* data, std::size_t size, gray_row_sink& sink);

// How CCITT fax data is coded (the parameters of a PDF's CCITTFaxDecode).
struct fax_params {
    int k = 0;  // < 0 Group 4, 0 Group 3 one-dimensional, > 0 Group 3 two-dimensional
    std::uint32_t columns = 1728;
    std::uint32_t rows = 0;
    bool encoded_byte_align = false;
    bool end_of_line = false;
};

// Decodes fax data to rows of (columns + 7) / 8 bytes, most significant bit
// first, 1 for black. Data that decodes to fewer rows is an error.
std::vector<std::uint8_t> decode_fax(const std::string& path, const std::uint8_t* data, std::size_t size,
                                     const fax_params& params);

// Decodes embedded JBIG2 data (and its global segments, if any) to rows as
// decode_fax gives them, 1 for black. The page must be width x height.
std::vector<std::uint8_t> decode_jbig2(const std::string& path, const std::uint8_t* data, std::size_t size,
                                       const std::uint8_t* globals, std::size_t globals_size, int width, int height);

// The scanned image of one page of a PDF (the PDF reader, utl_host_pdf).
std::shared_ptr<const gray_image> read_pdf(const scan_file& file, const image_load_options& options);

// The same keeping only the blocks of options.keep_only: creates *kept of the
// page's size and sets *bilevel. With into, decodes the page into that region
// (of the page's size) instead.
void read_pdf_windows(const scan_file& file, const image_load_options& options, kept_region* into,
                      std::unique_ptr<kept_region>* kept, bool* bilevel);

// The same through the PDF reader linked into the program, or else through
// its module (pdf_module.h).
std::shared_ptr<const gray_image> read_pdf_scan(const scan_file& file, const image_load_options& options);

}  // namespace tovelandrix::host::detail

#endif
