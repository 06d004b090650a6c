// The format decoders behind load_gray_image, and what they share.
//
// A decoder knows nothing of where pixels are kept: it reads the file's
// header, hands it to its target, and decodes the rows in order into the
// sink the target gives back, skipping rows and columns the sink does not
// want where its codec can. load_gray_image is the one target that decides
// what is kept (gray_image.cpp).
#ifndef TOVELANDRIX_HOST_IMAGE_DECODER_H
#define TOVELANDRIX_HOST_IMAGE_DECODER_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gray_image.h"
#include "limited_process.h"
#include "random_access_file.h"

namespace tovelandrix::host {

// What a decoder knows before any pixel: the size, whether the scan is
// bilevel, and, for uncompressed 8-bit gray, where its rows lie in the file.
struct image_header {
    int width = 0;
    int height = 0;
    bool bilevel = false;
    // The resolution the file states, as check_resolution accepted it; 0
    // when none.
    double stated_dpi = 0;
    // The rows lie in the file as they are: row y is the width bytes at
    // row_offsets[y], or with no offsets at first_row + y * width; checked to
    // lie inside the file.
    bool rows_in_file = false;
    std::uint64_t first_row = 0;
    std::vector<std::uint64_t> row_offsets;
    // Kept whole even when only windows are asked for: decoding it again
    // would cost as much as holding it.
    bool decode_whole = false;
    // How the decoded rows are shown, as TIFF's and EXIF's Orientation count
    // it (1 to 8; 1: row 0 at the top, column 0 at the left). The image is
    // the one shown: width and height above are the decoded rows', and the
    // loader maps every window of the shown image onto them.
    int orientation = 1;
};

// Where a decoder writes the gray rows it decodes.
class row_sink {
public:
    row_sink(int width, int height) : width_(width), height_(height) {}
    virtual ~row_sink() = default;

    int width() const { return width_; }
    int height() const { return height_; }

    // Where row y (width pixels) is to be written; valid until row_done(y).
    virtual std::uint8_t* row(int y) = 0;
    // Row y has been written into row(y).
    virtual void row_done(int y) = 0;
    // The first row at or after y of which anything is kept; height() when
    // there is none. Rows before it need not be decoded.
    virtual int next_wanted_row(int y) const { return y; }
    // Columns [first, second) that hold everything kept of any row.
    virtual std::pair<int, int> wanted_columns() const { return {0, width()}; }
    // The runs of columns [first, second) kept of row y, by x, valid until
    // the next call; nullptr when the whole row is kept. A decoder that
    // converts its samples to gray converts only these.
    virtual const std::vector<std::pair<int, int>>* kept_columns(int /*y*/) { return nullptr; }
    // For a sink holding the whole image: row y, followed by the rows after
    // it width() apart, to be written in place. nullptr otherwise.
    virtual std::uint8_t* whole_rows_from(int /*y*/) { return nullptr; }

private:
    int width_;
    int height_;
};

// What a decoder hands its header to.
class decode_target {
public:
    virtual ~decode_target() = default;
    // The sink for the image the header describes, or nullptr when nothing
    // is to be decoded. A target that throws ends the decoding.
    virtual row_sink* start(const image_header& header) = 0;
};

namespace detail {

// A load failure: image_load_error with the message "<path>: <reason>".
[[noreturn]] void fail(const std::string& path, const std::string& reason);

// Refuses zero dimensions and anything beyond gray_image_max_dimension, so
// that nothing is allocated for an absurd header.
void check_dimensions(const std::string& path, std::uint64_t width, std::uint64_t height);

// Refuses a stated resolution more than 0.1 % away from 600 dpi in either
// direction (with options.any_resolution, outside 150 to 1200 dpi or not the
// same across and along), unless the options say to take the pixels as
// 600-dpi pixels. Returns the resolution accepted for the header's
// stated_dpi: 0 when the pixels are taken as 600-dpi pixels. A file that
// states no resolution does not call it.
double check_resolution(const std::string& path, double x_dpi, double y_dpi, const image_load_options& options);

// A decoder of one format: decodes the page the options name of the file
// load_gray_image opened and recognised into target. Throws image_load_error
// naming the file. Called again to decode what was not kept.
using scan_file = std::shared_ptr<const random_access_file>;
using image_decoder = void (*)(const scan_file& file, const image_load_options& options, decode_target& target);
void decode_png(const scan_file& file, const image_load_options& options, decode_target& target);
void decode_tiff(const scan_file& file, const image_load_options& options, decode_target& target);
void decode_pgm(const scan_file& file, const image_load_options& options, decode_target& target);
void decode_jpeg(const scan_file& file, const image_load_options& options, decode_target& target);
// Through the PDF reader linked into the program, or else through its module
// (pdf_module.h).
void decode_pdf_scan(const scan_file& file, const image_load_options& options, decode_target& target);
// The PDF reader itself (utl_host_pdf).
void decode_pdf(const scan_file& file, const image_load_options& options, decode_target& target);

// Decodes the file through decode into a gray image, keeping what the
// options and the header call for (gray_image.cpp).
std::shared_ptr<const gray_image> load_with(image_decoder decode, const scan_file& file,
                                            const image_load_options& options);

// Decodes JPEG data held in memory (gray, YCbCr or RGB) into target; errors
// name path and call the data the scanned image's JPEG data. invert: every
// sample is inverted before the samples become gray. What the data states
// of its orientation is not read (a PDF page says how it is drawn).
void decode_jpeg_data(const std::string& path, const std::uint8_t* data, std::size_t size, decode_target& target,
                      bool invert = false);

// How CCITT fax data is coded (the parameters of a PDF's CCITTFaxDecode).
struct fax_params {
    int k = 0;  // < 0 Group 4, 0 Group 3 one-dimensional, > 0 Group 3 two-dimensional
    std::uint32_t columns = 1728;
    std::uint32_t rows = 0;
    bool encoded_byte_align = false;
    bool end_of_line = false;
};

// Decodes fax data to rows of (columns + 7) / 8 bytes, most significant bit
// first, 1 for black. Data that decodes to fewer rows is an error. Errors
// call the data data_name.
std::vector<std::uint8_t> decode_fax(const std::string& path, const std::uint8_t* data, std::size_t size,
                                     const fax_params& params, const std::string& data_name = "CCITT fax data");

// Decodes embedded JBIG2 data (and its global segments, if any) to rows as
// decode_fax gives them, 1 for black. The page must be width x height. Its
// decodings (two at once where a generic region is arithmetic-coded) run in
// child processes within what is left of the budget, and within the rest of
// limits; a page the budget keeps from before is not decoded again.
std::shared_ptr<const std::vector<std::uint8_t>> decode_jbig2(const std::string& path, const std::uint8_t* data,
                                                               std::size_t size, const std::uint8_t* globals,
                                                               std::size_t globals_size, int width, int height,
                                                               cpu_budget& budget,
                                                               const process_limits& limits = process_limits{});

}  // namespace detail
}  // namespace tovelandrix::host

#endif
