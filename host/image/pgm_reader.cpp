// Binary PGM (P5). With a maximum value of 255 the pixel data already is the
// gray plane, so its rows are used in place in the mapped file.
#include <utility>
#include <vector>

#include "image_readers.h"
#include "luma.h"
#include "mapped_file.h"

namespace tovelandrix::host::detail {
namespace {

// The parser keeps a reference to path, so the string must outlive it.
class header_parser {
public:
    header_parser(const std::string& path, const std::uint8_t* data, std::size_t size)
        : path_(path), data_(data), size_(size) {}

    // Reads one decimal header value after whitespace and comments.
    std::uint64_t number(const char* what) {
        skip_blanks_and_comments();
        if (pos_ >= size_) fail(path_, std::string("PGM header ends before its ") + what);
        if (data_[pos_] < '0' || data_[pos_] > '9') fail(path_, std::string("PGM header has no valid ") + what);
        std::uint64_t value = 0;
        while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') {
            // Once the value reaches 1,000,000,000 it stops growing, so a very long number cannot
            // overflow. For the maximum value, such a number then fails the 1..65535 check.
            if (value < 1000000000ull) value = value * 10 + (data_[pos_] - '0');
            ++pos_;
        }
        return value;
    }

    // The single whitespace character that ends the header.
    std::size_t data_offset() {
        // Exactly one whitespace byte ends the header, and the pixel data starts right after it
        // even if that data begins with a blank byte.
        if (pos_ >= size_ || !is_blank(data_[pos_])) fail(path_, "PGM header is not followed by pixel data");
        return pos_ + 1;
    }

    // The position is not bounded here. A skip past the end makes the next number() fail.
    void skip(std::size_t n) { pos_ += n; }

private:
    static bool is_blank(std::uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

    void skip_blanks_and_comments() {
        while (pos_ < size_) {
            if (is_blank(data_[pos_])) {
                ++pos_;
            } else if (data_[pos_] == '#') {
                while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\r') ++pos_;
            } else {
                break;
            }
        }
    }

    const std::string& path_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

std::shared_ptr<const gray_image> read_pgm(const std::string& path, const image_load_options& /*options*/) {
    std::shared_ptr<const mapped_file> file = mapped_file::open(path);
    header_parser header(path, file->data(), file->size());
    header.skip(2);  // "P5", checked by the caller
    const std::uint64_t width = header.number("width");
    const std::uint64_t height = header.number("height");
    const std::uint64_t maxval = header.number("maximum value");
    const std::size_t offset = header.data_offset();
    check_dimensions(path, width, height);
    if (maxval < 1 || maxval > 65535) {
        fail(path, "PGM maximum value " + std::to_string(maxval) + " is outside 1..65535");
    }
    // PGM states no resolution: its pixels are taken as 600-dpi pixels.

    const std::size_t w = static_cast<std::size_t>(width);
    const std::size_t h = static_cast<std::size_t>(height);
    // A maximum value above 255 means two-byte samples, stored most significant byte first.
    const std::size_t bytes_per_sample = maxval > 255 ? 2 : 1;
    const std::size_t needed = w * h * bytes_per_sample;
    // This cannot underflow: data_offset only returns pos + 1 for a pos inside the file.
    const std::size_t available = file->size() - offset;
    if (available < needed) {
        fail(path, "truncated: the header announces " + std::to_string(needed) + " bytes of pixel data, the file holds " +
                       std::to_string(available));
    }

    const std::uint8_t* pixels = file->data() + offset;
    // Each row points into the mapping. Passing file to from_rows keeps the mapping alive while
    // the image lives.
    if (maxval == 255) {
        std::vector<const std::uint8_t*> rows(h);
        for (std::size_t y = 0; y < h; ++y) rows[y] = pixels + y * w;
        return gray_image::from_rows(static_cast<int>(w), static_cast<int>(h), std::move(rows), file);
    }

    // Other maximum values, such as 65535 or 15, are rescaled into an 8-bit plane of their own.
    std::vector<std::uint8_t> gray(w * h);
    const std::uint32_t m = static_cast<std::uint32_t>(maxval);
    for (std::size_t i = 0; i < w * h; ++i) {
        std::uint32_t v = bytes_per_sample == 2 ? (std::uint32_t{pixels[2 * i]} << 8) | pixels[2 * i + 1] : pixels[i];
        if (v > m) v = m;  // out-of-range samples count as white
        gray[i] = gray8_from_scaled(v, m);
    }
    return gray_image::from_pixels(static_cast<int>(w), static_cast<int>(h), std::move(gray));
}

}  // namespace tovelandrix::host::detail
