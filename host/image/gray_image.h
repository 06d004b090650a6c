// An 8-bit gray image of a scanned chart, and loading one from a file.
//
// host/image reads scan files of every kind a machine sends into one gray
// image, whose pixels either are held in memory or are read from the file
// as they are asked for.
//
// Pixel (x, y) covers [x, x+1) x [y, y+1); x runs in the main-scan direction,
// y in the sub-scan direction. Pixels are 600-dpi pixels.
#ifndef TOVELANDRIX_HOST_GRAY_IMAGE_H
#define TOVELANDRIX_HOST_GRAY_IMAGE_H

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cpu_budget.h"
#include "image_load_error.h"
#include "pixel_rect.h"
#include "plane_view.h"

namespace tovelandrix::host {

namespace detail {
class pixel_store;
class image_keeper;
}  // namespace detail

class row_observer;

// Largest width and height accepted; larger images are refused before any
// pixel memory is allocated. An 11 x 17 in sheet at 1200 dpi is 13200 x
// 20400 pixels; this leaves a bed of about 38 mm around it on each side
// (a plane of at most 576 MB, and what is kept of windows only a few MB).
constexpr int gray_image_max_dimension = 24000;

class gray_image {
public:
    // Takes ownership of width x height pixels, row after row. Throws
    // std::invalid_argument on a size that does not match or dimensions
    // outside 1..gray_image_max_dimension.
    static std::shared_ptr<gray_image> from_pixels(int width, int height, std::vector<std::uint8_t> pixels);

    // The pixels of a plane in memory, which its owner keeps alive. Throws
    // like from_pixels on dimensions, and on a plane without data or owner.
    static std::shared_ptr<gray_image> from_plane(plane_view plane);

    ~gray_image();
    gray_image(const gray_image&) = delete;
    gray_image& operator=(const gray_image&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // Copies the pixels [x0, x0 + width) x [y0, y0 + height), row after row,
    // into out (width * height bytes): the one way to read any image's
    // pixels. The block must lie inside the image (std::out_of_range
    // otherwise). An image read from its file reads just these pixels from
    // it and throws image_load_error when the file can no longer be read.
    void read_block(int x0, int y0, int width, int height, std::uint8_t* out) const;

    // Passes every row, in order, to observer (after its watch(), and only
    // when that accepts) in one pass that holds a row at a time: the rows of
    // a plane as they lie, those of an uncompressed scan read from its file,
    // a compressed scan decoded once more keeping nothing. For a picture or a
    // statistic of the whole scan without a plane of it. Throws
    // image_load_error when the file can no longer be read or has changed.
    void read_rows(row_observer& observer) const;

    // The plane itself, for an image held in memory as it is shown;
    // nullptr for one read from its file, or held as the file's rows that
    // its orientation shows otherwise.
    const plane_view* plane() const;

    // True when the pixels are read from the scan file as needed instead of
    // being held in memory.
    bool reads_from_file() const;

    // True when the scan was bilevel (black and white only): an edge then
    // falls on a pixel boundary and is known to about half a pixel.
    bool bilevel() const { return bilevel_; }
    void set_bilevel(bool bilevel) { bilevel_ = bilevel; }

    // The resolution the file states and the load accepted, in dpi (the
    // same across and along); 0 when it states none or the load took the
    // pixels as 600-dpi pixels.
    double stated_dpi() const { return stated_dpi_; }
    void set_stated_dpi(double dpi) { stated_dpi_ = dpi; }

private:
    friend class detail::image_keeper;
    gray_image(int width, int height, std::unique_ptr<const detail::pixel_store> store);

    int width_;
    int height_;
    std::unique_ptr<const detail::pixel_store> store_;
    bool bilevel_ = false;
    double stated_dpi_ = 0;
};

// Watches the rows of a compressed scan as they are decoded, whole, in
// order of decoding: to learn something of the whole image (where a sheet
// lies on it) in the same decoding that keeps the windows.
class row_observer {
public:
    virtual ~row_observer() = default;
    // Called once the file's header is read, before any pixel: whether to
    // watch this image's rows (width x height pixels; stated_dpi as
    // gray_image::stated_dpi gives it). Every row is then decoded whole,
    // which may cost what skipping rows would save.
    virtual bool watch(int width, int height, double stated_dpi) = 0;
    // Row y, width pixels, valid during the call.
    virtual void row(int y, const std::uint8_t* pixels) = 0;
    // An image whose file holds it turned a quarter (its Orientation) is
    // decoded a column at a time: whether this observer takes columns, and
    // column x, height pixels from the top, valid during the call. An
    // observer that does not is not asked to watch such an image.
    virtual bool takes_columns() const { return false; }
    virtual void column(int /*x*/, const std::uint8_t* /*pixels*/) {}
};

struct image_load_options {
    // Take the pixels as 600-dpi pixels whatever resolution the file states.
    bool assume_600dpi = false;
    // Accept any stated resolution from 150 to 1200 dpi (the same across and
    // along) instead of requiring 600 dpi; the image then says what it was.
    bool any_resolution = false;
    // The page to read of a file holding several (TIFF, PDF), from 1.
    int page = 1;
    // When not empty, a compressed scan is decoded keeping only the pixels
    // of these rectangles (the probe windows): a block read outside them is
    // decoded again from the file, which costs a whole decoding. Pixels are
    // the same either way. Uncompressed scans are read from the file anyway.
    std::vector<pixel_rect> keep_only;
    // With keep_only: a scan whose plane is at most this many bytes is held
    // whole all the same (what reads it whole then decodes nothing again);
    // 0: keep_only applies whatever the size.
    std::uint64_t keep_whole_up_to = 0;
    // The file was decoded to its end before, and its data checked wherever
    // its format has a check: a PNG decoding may then stop after the last
    // row it keeps instead of inflating the rest again. (A JPEG decoding
    // skips what follows its last kept row anyway.)
    bool data_checked = false;
    // Asked to watch the rows of a scan that is decoded (not of one whose
    // rows are read from the file); nullptr for none. Not owned.
    row_observer* observe_rows = nullptr;
    // The CPU time the analysis may still spend decoding, shared by every
    // load of its scan (cpu_budget.h); nullptr: a budget of this load alone.
    std::shared_ptr<cpu_budget> budget;
};

// Loads a PNG, TIFF, JPEG, binary PGM or PDF file (the scanned image of one
// page) into one 8-bit gray plane (colour becomes its lightest channel, 16-bit
// samples are scaled to 8 bits, alpha is ignored, bilevel pixels become 0 and
// 255). Uncompressed 8-bit PGM and uncompressed 8-bit strip TIFF are not
// decoded: their pixels are read from the file as they are asked for.
// With options.keep_only, the other formats keep only those rectangles'
// pixels.
// Throws image_load_error on anything that is not a usable 600-dpi image (or,
// with options.any_resolution, a usable image of 150 to 1200 dpi).
std::shared_ptr<const gray_image> load_gray_image(const std::string& path, const image_load_options& options = {});

}  // namespace tovelandrix::host

#endif
