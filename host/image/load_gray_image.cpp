// Recognises the format by the file's first bytes and hands the file to its
// decoder.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "gray_image.h"
#include "image_decoder.h"
#include "random_access_file.h"

namespace tovelandrix::host {

namespace detail {

// Throws an image_load_error carrying the path and the reason, so every call here ends the load
// with the file named in the message.
void fail(const std::string& path, const std::string& reason) { throw image_load_error(path, reason); }

// Counts arrive as 64-bit values and are compared before any narrowing, so a header stating more
// than an int holds is refused here rather than wrapped. For example, 0 x 100 fails as having no
// pixels.
void check_dimensions(const std::string& path, std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0) {
        fail(path, "image of " + std::to_string(width) + " x " + std::to_string(height) + " pixels has no pixels");
    }
    // Each side is bounded alone, so 1 x gray_image_max_dimension passes while one more pixel on
    // either side fails.
    if (width > static_cast<std::uint64_t>(gray_image_max_dimension) ||
        height > static_cast<std::uint64_t>(gray_image_max_dimension)) {
        fail(path, "image of " + std::to_string(width) + " x " + std::to_string(height) +
                       " pixels is larger than the " + std::to_string(gray_image_max_dimension) + " x " +
                       std::to_string(gray_image_max_dimension) + " accepted");
    }
}

namespace {

// PNG stores pixels per metre: 23622 px/m is 599.9988 dpi.
constexpr double resolution_tolerance = 0.001;

std::string format_dpi(double dpi) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6g", dpi);
    return text;
}

}  // namespace

// Returns 0 when the pixels are simply taken as 600 dpi, with no check. With any_resolution it
// returns x_dpi when x lies in 150..1200 dpi (0.1% slack at each end) and y is within 0.1% of x.
// Otherwise both axes must be within 0.1% of 600, and x_dpi is returned. For example, 23622 px/m
// gives 599.9988 dpi, which is 0.0012 from 600 and well inside 0.6, so it is accepted.
double check_resolution(const std::string& path, double x_dpi, double y_dpi, const image_load_options& options) {
    if (options.assume_600dpi) return 0;
    if (options.any_resolution) {
        // NaN fails both comparisons, so a file stating no usable resolution lands in the failure
        // below.
        const bool in_range = x_dpi >= 150 * (1 - resolution_tolerance) && x_dpi <= 1200 * (1 + resolution_tolerance);
        if (in_range && std::fabs(x_dpi - y_dpi) <= x_dpi * resolution_tolerance) {
            return x_dpi;
        }
        fail(path, "the file states a resolution of " + format_dpi(x_dpi) + " x " + format_dpi(y_dpi) +
                       " dpi; scans from 150 to 1200 dpi, the same across and along, are read (rescan, or name "
                       "the resolution with --dpi N)");
    }
    // Written as a negated less-or-equal so that NaN counts as off and is refused.
    const auto off = [](double dpi) { return !(std::fabs(dpi - 600.0) <= 600.0 * resolution_tolerance); };
    if (off(x_dpi) || off(y_dpi)) {
        fail(path, "the file states a resolution of " + format_dpi(x_dpi) + " x " + format_dpi(y_dpi) +
                       " dpi; positions are measured in 600-dpi pixels (rescan at 600 dpi, or take the pixels "
                       "as 600-dpi pixels with --dpi 600)");
    }
    return x_dpi;
}

}  // namespace detail

namespace {

enum class image_format { png, tiff, pgm, plain_pgm, jpeg, pdf, unknown };

// Only the first n bytes are looked at. A file shorter than a signature never matches it and falls
// through to unknown. TIFF is accepted in both byte orders, with 42 or 43 as its version number.
image_format sniff(const unsigned char* head, std::size_t n) {
    static const unsigned char png_signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (n >= 8 && std::memcmp(head, png_signature, 8) == 0) return image_format::png;
    if (n >= 4 && head[0] == 'I' && head[1] == 'I' && (head[2] == 42 || head[2] == 43) && head[3] == 0) {
        return image_format::tiff;
    }
    if (n >= 4 && head[0] == 'M' && head[1] == 'M' && head[2] == 0 && (head[3] == 42 || head[3] == 43)) {
        return image_format::tiff;
    }
    if (n >= 2 && head[0] == 'P' && head[1] == '5') return image_format::pgm;
    if (n >= 2 && head[0] == 'P' && head[1] == '2') return image_format::plain_pgm;
    if (n >= 3 && head[0] == 0xFF && head[1] == 0xD8 && head[2] == 0xFF) return image_format::jpeg;
    if (n >= 5 && std::memcmp(head, "%PDF-", 5) == 0) return image_format::pdf;
    return image_format::unknown;
}

}  // namespace

std::shared_ptr<const gray_image> load_gray_image(const std::string& path, const image_load_options& options) {
    // Every decoder reads this one opened file: the name is looked up once.
    const detail::scan_file file = random_access_file::open(path);
    // Zeroed, and at most 8 bytes are read: a file shorter than that fills only n of them.
    unsigned char head[8] = {};
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(file->size(), sizeof head));
    file->read(0, n, head);

    const image_format format = sniff(head, n);
    // Only TIFF and PDF hold several pages; the PDF decoder checks the page number against its
    // page count. An unknown format falls through to the not-recognised message instead.
    if (options.page != 1 && format != image_format::tiff && format != image_format::pdf &&
        format != image_format::unknown) {
        detail::fail(path, "page " + std::to_string(options.page) + " asked for, but the file holds one page");
    }
    try {
        switch (format) {
            case image_format::png:
                return detail::load_with(detail::decode_png, file, options);
            case image_format::tiff:
                return detail::load_with(detail::decode_tiff, file, options);
            case image_format::pgm:
                return detail::load_with(detail::decode_pgm, file, options);
            case image_format::jpeg:
                return detail::load_with(detail::decode_jpeg, file, options);
            case image_format::pdf:
                return detail::load_with(detail::decode_pdf_scan, file, options);
            case image_format::plain_pgm:
                // fail throws, so this case never falls through into unknown.
                detail::fail(path, "plain (text) PGM is not supported; save the scan as binary PGM (P5)");
            case image_format::unknown:
                break;
        }
    } catch (const std::bad_alloc&) {
        detail::fail(path, "not enough memory to decode the image");
    }
    // Reached only for an unknown format, since every other case returns or throws.
    detail::fail(path, "not a PNG, TIFF, JPEG, PDF or binary PGM file");
}

}  // namespace tovelandrix::host
