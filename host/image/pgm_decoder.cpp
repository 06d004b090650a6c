// Binary PGM (P5). With a maximum value of 255 the pixel data already is the
// gray plane, so its rows are read from the file where they lie.
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "image_decoder.h"
#include "random_access_file.h"
#include "sample_gray.h"

namespace tovelandrix::host::detail {
namespace {

// The header is parsed from the start of the file, up to this many bytes.
constexpr std::size_t max_header_bytes = std::size_t{64} * 1024;

class header_parser {
public:
    // data holds the first size bytes of a file of file_size bytes.
    header_parser(const std::string& path, const std::uint8_t* data, std::size_t size, std::uint64_t file_size)
        : path_(path), data_(data), size_(size), file_size_(file_size) {}

    // Reads one decimal header value after whitespace and comments.
    std::uint64_t number(const char* what) {
        skip_blanks_and_comments();
        if (pos_ >= size_) fail_at_end(std::string("PGM header ends before its ") + what);
        if (data_[pos_] < '0' || data_[pos_] > '9') fail(path_, std::string("PGM header has no valid ") + what);
        std::uint64_t value = 0;
        while (pos_ < size_ && data_[pos_] >= '0' && data_[pos_] <= '9') {
            if (value < 1000000000ull) value = value * 10 + (data_[pos_] - '0');
            ++pos_;
        }
        return value;
    }

    // The single whitespace character that ends the header.
    std::size_t data_offset() {
        if (pos_ >= size_) fail_at_end("PGM header is not followed by pixel data");
        if (!is_blank(data_[pos_])) fail(path_, "PGM header is not followed by pixel data");
        return pos_ + 1;
    }

    void skip(std::size_t n) { pos_ += n; }

private:
    // Past the bytes read: the header either ends early or is too long.
    [[noreturn]] void fail_at_end(const std::string& reason) const {
        if (size_ < file_size_) fail(path_, "PGM header is longer than " + std::to_string(max_header_bytes) + " bytes");
        fail(path_, reason);
    }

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
    std::uint64_t file_size_;
    std::size_t pos_ = 0;
};

}  // namespace

void decode_pgm(const scan_file& file, const image_load_options& /*options*/, decode_target& target) {
    const std::string& path = file->path();
    std::vector<std::uint8_t> head(static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), max_header_bytes)));
    file->read(0, head.size(), head.data());
    header_parser header(path, head.data(), head.size(), file->size());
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
    const std::size_t bytes_per_sample = maxval > 255 ? 2 : 1;
    const std::size_t row_bytes = w * bytes_per_sample;
    const std::uint64_t needed = std::uint64_t{row_bytes} * h;
    const std::uint64_t available = file->size() - offset;
    if (available < needed) {
        fail(path, "truncated: the header announces " + std::to_string(needed) + " bytes of pixel data, the file holds " +
                       std::to_string(available));
    }

    image_header found;
    found.width = static_cast<int>(w);
    found.height = static_cast<int>(h);
    // With a maximum value of 255 the rows are the gray rows, where they lie.
    found.rows_in_file = maxval == 255;
    found.first_row = offset;
    // Other values are scaled: reading the file again costs as much as
    // holding the plane.
    found.decode_whole = maxval != 255;
    row_sink* sink = target.start(found);
    if (sink == nullptr) return;

    std::vector<std::uint8_t> line(row_bytes);
    const std::uint32_t m = static_cast<std::uint32_t>(maxval);
    for (int y = sink->next_wanted_row(0); y < sink->height(); y = sink->next_wanted_row(y + 1)) {
        file->read(offset + std::uint64_t(y) * row_bytes, row_bytes, line.data());
        std::uint8_t* gray = sink->row(y);
        for (std::size_t i = 0; i < w; ++i) {
            std::uint32_t v = bytes_per_sample == 2 ? (std::uint32_t{line[2 * i]} << 8) | line[2 * i + 1] : line[i];
            if (v > m) v = m;  // out-of-range samples count as white
            gray[i] = gray8_from_scaled(v, m);
        }
        sink->row_done(y);
    }
}

}  // namespace tovelandrix::host::detail
