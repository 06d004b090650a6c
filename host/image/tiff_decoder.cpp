// TIFF through libtiff: gray, gray + alpha, RGB, RGBA and 8-bit palette
// images of 8 or 16 bits, in strips or tiles, with whatever compression the
// installed libtiff decodes (JPEG-compressed YCbCr comes out of libtiff's own
// codec as RGB), and bilevel images of 1 bit per pixel (uncompressed,
// PackBits, CCITT G3/G4). Uncompressed 8-bit gray strips are read from the
// file as they are needed instead of being decoded.
//
// The file is read, never memory-mapped: a file that shrinks while it is read
// gives a read error, not a bus error.
#include <fcntl.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "file_name_text.h"
#include "image_decoder.h"
#include "random_access_file.h"
#include "sample_gray.h"

namespace tovelandrix::host::detail {
namespace {

// Largest single allocation libtiff may make while decoding, and the largest
// tile accepted: a corrupt header must not make it allocate gigabytes.
constexpr tmsize_t max_single_allocation = tmsize_t{512} << 20;
constexpr std::uint64_t max_tile_bytes = std::uint64_t{256} << 20;

struct tiff_messages {
    char first_error[256] = {};
    // The first warning about the image data itself: libtiff papers over
    // such faults (a strip cut short comes out gray or white, a wrong byte
    // count is replaced by a guess), so that one refuses the scan.
    char data_warning[256] = {};
    // Pixel data is being decoded: every warning is about it.
    bool decoding = false;
};

void keep_first(char (&into)[256], const char* module, const char* text) {
    if (into[0] != '\0') return;
    // libtiff names the file in many of its messages: the name is shown as
    // every message shows it.
    const std::string shown = file_name_text(std::string(module != nullptr ? module : "") + (module != nullptr ? ": " : "") + text);
    std::snprintf(into, sizeof into, "%s", shown.c_str());
}

extern "C" int on_tiff_error(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    char text[200];
    std::vsnprintf(text, sizeof text, format, args);
    keep_first(static_cast<tiff_messages*>(user_data)->first_error, module, text);
    return 1;  // handled: nothing goes to stderr
}

// While the directory is read, the warnings about where the pixel data lies
// (strip or tile offsets and byte counts) are about the data; the rest (an
// unknown tag, a colour profile, a text not ended by NUL) are about metadata
// that office scans often carry, and harmless.
bool about_image_data(const tiff_messages& messages, const char* text) {
    return messages.decoding || std::strstr(text, "ByteCounts") != nullptr || std::strstr(text, "Offsets") != nullptr;
}

extern "C" int on_tiff_warning(TIFF*, void* user_data, const char* module, const char* format, va_list args) {
    auto* messages = static_cast<tiff_messages*>(user_data);
    char text[200];
    std::vsnprintf(text, sizeof text, format, args);
    if (about_image_data(*messages, text)) keep_first(messages->data_warning, module, text);
    return 1;
}

class tiff_file {
public:
    tiff_file(const random_access_file& file, tiff_messages& messages) {
        const std::string& path = file.path();
        TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
        if (options == nullptr) fail(path, "cannot set up the TIFF decoder");
        TIFFOpenOptionsSetMaxSingleMemAlloc(options, max_single_allocation);
        TIFFOpenOptionsSetErrorHandlerExtR(options, on_tiff_error, &messages);
        TIFFOpenOptionsSetWarningHandlerExtR(options, on_tiff_warning, &messages);
        // libtiff closes its own copy of the descriptor. "m": read the file
        // instead of mapping it, so a file that shrinks while it is decoded is
        // a read error, not a crash.
        // The copy shares the file offset, which an earlier decoding of the
        // same file left where it stopped: libtiff reads the header from it.
        const int fd = ::fcntl(file.descriptor(), F_DUPFD_CLOEXEC, 0);
        if (fd >= 0 && ::lseek(fd, 0, SEEK_SET) == 0) tif_ = TIFFFdOpenExt(fd, path.c_str(), "rm", options);
        TIFFOpenOptionsFree(options);
        if (fd < 0) fail(path, std::string("cannot read: ") + std::strerror(errno));
        if (tif_ == nullptr) {
            ::close(fd);
            fail(path, std::string("corrupt or truncated TIFF: ") + messages.first_error);
        }
    }
    ~tiff_file() { TIFFClose(tif_); }
    tiff_file(const tiff_file&) = delete;
    tiff_file& operator=(const tiff_file&) = delete;
    TIFF* get() const { return tif_; }

private:
    TIFF* tif_ = nullptr;
};

// How the samples of one pixel become one gray value.
struct pixel_layout {
    int bits = 8;             // 8 or 16 per sample
    int samples = 1;          // per pixel
    bool colour = false;      // first three samples are R, G, B
    bool inverted = false;    // min-is-white
    bool indexed = false;     // 8-bit indices into palette
    std::array<std::uint8_t, 256> palette{};  // the colour map's entries, each converted once
    std::size_t bytes_per_pixel() const { return static_cast<std::size_t>(samples) * (bits / 8); }
};

void convert_pixels(const std::uint8_t* src, const pixel_layout& layout, std::size_t n, std::uint8_t* out) {
    const std::size_t s = static_cast<std::size_t>(layout.samples);
    const std::size_t step = layout.bytes_per_pixel();
    if (layout.indexed) {
        for (std::size_t i = 0; i < n; ++i) out[i] = layout.palette[src[i * s]];
    } else if (layout.bits == 8) {
        for (std::size_t i = 0; i < n; ++i, src += step) {
            const std::uint8_t v = layout.colour ? gray8_from_rgb8(src[0], src[1], src[2]) : src[0];
            out[i] = layout.inverted ? static_cast<std::uint8_t>(255 - v) : v;
        }
    } else {
        // libtiff hands 16-bit samples over in the host's byte order.
        for (std::size_t i = 0; i < n; ++i, src += step) {
            std::uint16_t v[3];
            std::memcpy(v, src, sizeof(std::uint16_t) * (layout.colour ? 3 : 1));
            const std::uint8_t g = layout.colour ? gray8_from_rgb16(v[0], v[1], v[2]) : gray8_from_gray16(v[0]);
            out[i] = layout.inverted ? static_cast<std::uint8_t>(255 - g) : g;
        }
    }
}

std::string error_or(const tiff_messages& messages, const char* fallback) {
    if (messages.first_error[0] != '\0') return messages.first_error;
    if (messages.data_warning[0] != '\0') return messages.data_warning;
    return fallback;
}

pixel_layout read_layout(const std::string& path, TIFF* tif) {
    std::uint16_t bits = 1, samples = 1, photometric = 0, planar = PLANARCONFIG_CONTIG, format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1) fail(path, "TIFF states no photometric interpretation");

    if (bits != 8 && bits != 16) {
        fail(path, "TIFF with " + std::to_string(bits) + " bits per sample is not supported (8 or 16 are)");
    }
    // Every row buffer is sized from the samples per pixel: gray or RGB, each
    // with at most one extra (alpha) sample, and nothing larger.
    if (samples < 1 || samples > 4) {
        fail(path, "TIFF with " + std::to_string(samples) +
                       " samples per pixel is not supported (1 to 4 are: gray or RGB, with or without alpha)");
    }
    if (format != SAMPLEFORMAT_UINT) fail(path, "TIFF samples are not unsigned integers (sample format " + std::to_string(format) + ")");
    if (planar != PLANARCONFIG_CONTIG && samples > 1) fail(path, "TIFF with separate colour planes is not supported");

    pixel_layout layout;
    layout.bits = bits;
    layout.samples = samples;
    switch (photometric) {
        case PHOTOMETRIC_MINISBLACK:
        case PHOTOMETRIC_MINISWHITE:
            layout.inverted = photometric == PHOTOMETRIC_MINISWHITE;
            break;
        case PHOTOMETRIC_RGB:
            if (samples < 3) fail(path, "RGB TIFF with " + std::to_string(samples) + " samples per pixel");
            layout.colour = true;
            break;
        case PHOTOMETRIC_YCBCR: {
            // libtiff's JPEG codec converts YCbCr, subsampled or not, to RGB.
            std::uint16_t compression = COMPRESSION_NONE;
            TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
            if (compression != COMPRESSION_JPEG || bits != 8 || samples != 3) {
                fail(path, "YCbCr TIFF is supported with JPEG compression only");
            }
            if (TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB) != 1) {
                fail(path, "the JPEG codec cannot deliver this TIFF's YCbCr pixels as RGB");
            }
            layout.colour = true;
            break;
        }
        case PHOTOMETRIC_PALETTE: {
            if (bits != 8) fail(path, "palette TIFF with " + std::to_string(bits) + " bits per sample is not supported (8 is)");
            std::uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
            if (TIFFGetField(tif, TIFFTAG_COLORMAP, &r, &g, &b) != 1 || r == nullptr || g == nullptr || b == nullptr) {
                fail(path, "palette TIFF without a colour map");
            }
            // 8 bits per sample: libtiff's colour map has 256 entries.
            for (std::size_t i = 0; i < layout.palette.size(); ++i) layout.palette[i] = gray8_from_rgb16(r[i], g[i], b[i]);
            layout.indexed = true;
            break;
        }
        default:
            fail(path, "TIFF photometric interpretation " + std::to_string(photometric) +
                           " is not supported (gray, RGB or palette are)");
    }
    return layout;
}

// The resolution accepted, 0 when the file states none.
double check_tiff_resolution(const std::string& path, TIFF* tif, const image_load_options& options) {
    float x_res = 0, y_res = 0;
    const bool has_x = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &x_res) == 1;
    const bool has_y = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &y_res) == 1;
    if (!has_x && !has_y) return 0;
    if (!has_x) x_res = y_res;
    if (!has_y) y_res = x_res;
    std::uint16_t unit = RESUNIT_INCH;
    TIFFGetFieldDefaulted(tif, TIFFTAG_RESOLUTIONUNIT, &unit);
    if (unit == RESUNIT_NONE) return 0;  // an aspect ratio only
    const double to_dpi = unit == RESUNIT_CENTIMETER ? 2.54 : 1.0;
    return check_resolution(path, x_res * to_dpi, y_res * to_dpi, options);
}

// Uncompressed 8-bit gray strips: where the rows lie in the file, into
// header. Leaves it alone when the image is not laid out that way.
void find_rows_in_file(const scan_file& file, TIFF* tif, const pixel_layout& layout, std::uint32_t width,
                       std::uint32_t height, image_header& header) {
    const std::string& path = file->path();
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression != COMPRESSION_NONE || TIFFIsTiled(tif) || layout.bits != 8 || layout.samples != 1 ||
        layout.colour || layout.inverted || layout.indexed) {
        return;
    }
    std::uint32_t rows_per_strip = height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    if (rows_per_strip == 0 || rows_per_strip > height) rows_per_strip = height;
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    if (strips != (height + rows_per_strip - 1) / rows_per_strip) return;

    // The whole tables at once: one call per strip costs more than the
    // rest of the analysis on a TIFF of one row per strip.
    std::uint64_t* offsets = nullptr;
    std::uint64_t* byte_counts = nullptr;
    if (TIFFGetField(tif, TIFFTAG_STRIPOFFSETS, &offsets) != 1 || TIFFGetField(tif, TIFFTAG_STRIPBYTECOUNTS, &byte_counts) != 1 ||
        offsets == nullptr || byte_counts == nullptr) {
        fail(path, "TIFF states no strip offsets or strip byte counts");
    }

    // The usual layout, every strip right after the one before and all of
    // them inside the file, is checked in one pass without a branch per
    // strip: a TIFF written with one row per strip has thousands.
    const std::uint64_t strip_bytes = std::uint64_t{rows_per_strip} * width;
    const std::uint32_t last = strips - 1;
    const std::uint64_t last_bytes = std::uint64_t{height - last * rows_per_strip} * width;
    bool one_after_the_other = offsets[0] <= file->size() && file->size() - offsets[0] >= std::uint64_t{height} * width &&
                               offsets[last] == offsets[0] + std::uint64_t{last} * strip_bytes &&
                               byte_counts[last] >= last_bytes;
    std::uint64_t expected = offsets[0];
    for (std::uint32_t s = 0; s < last; ++s) {
        one_after_the_other &= (offsets[s] == expected) & (byte_counts[s] >= strip_bytes);
        expected += strip_bytes;
    }
    if (one_after_the_other) {
        header.rows_in_file = true;
        header.first_row = offsets[0];
        return;
    }

    std::vector<std::uint64_t> rows(height);
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::uint32_t first = s * rows_per_strip;
        const std::uint32_t count = std::min(rows_per_strip, height - first);
        const std::uint64_t needed = std::uint64_t{count} * width;
        const std::uint64_t offset = offsets[s];
        if (byte_counts[s] < needed || offset > file->size() || file->size() - offset < needed) {
            fail(path, "truncated TIFF: strip " + std::to_string(s) + " holds less pixel data than its " +
                           std::to_string(count) + " rows need");
        }
        for (std::uint32_t r = 0; r < count; ++r) rows[first + r] = offset + std::uint64_t{r} * width;
    }
    header.rows_in_file = true;
    header.row_offsets = std::move(rows);
}

// Strips row by row. libtiff decodes the rows of a compressed strip in order,
// so a wanted row is reached from the row before it or from its strip's
// start; strips without wanted rows are not decoded at all.
void decode_strips(const std::string& path, TIFF* tif, const tiff_messages& messages, const pixel_layout& layout,
                   row_sink& sink) {
    const std::size_t width = static_cast<std::size_t>(sink.width());
    const int height = sink.height();
    const std::uint64_t line_bytes = TIFFScanlineSize64(tif);
    if (line_bytes < width * layout.bytes_per_pixel()) fail(path, "TIFF scanline is shorter than its width");
    std::uint32_t rows_per_strip = static_cast<std::uint32_t>(height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    const int strip_rows = rows_per_strip == 0 || rows_per_strip > static_cast<std::uint32_t>(height)
                               ? height
                               : static_cast<int>(rows_per_strip);
    std::vector<std::uint8_t> line(static_cast<std::size_t>(line_bytes));
    int next = 0;  // the row libtiff decodes next without starting its strip again
    for (int y = sink.next_wanted_row(0); y < height; y = sink.next_wanted_row(y + 1)) {
        const int from = next <= y && next / strip_rows == y / strip_rows ? next : y / strip_rows * strip_rows;
        for (int r = from; r <= y; ++r) {
            if (TIFFReadScanline(tif, line.data(), static_cast<std::uint32_t>(r), 0) < 0 || messages.data_warning[0] != '\0') {
                fail(path, "corrupt or truncated TIFF at row " + std::to_string(r) + ": " +
                               error_or(messages, "the row cannot be decoded"));
            }
        }
        convert_pixels(line.data(), layout, width, sink.row(y));
        sink.row_done(y);
        next = y + 1;
    }
}

// Tiles a row of tiles at a time; rows of tiles without wanted rows, and
// tiles outside the wanted columns, are not decoded.
void decode_tiles(const std::string& path, TIFF* tif, const tiff_messages& messages, const pixel_layout& layout,
                  row_sink& sink) {
    const std::size_t width = static_cast<std::size_t>(sink.width());
    const std::size_t height = static_cast<std::size_t>(sink.height());
    std::uint32_t tile_width = 0, tile_height = 0;
    if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tile_width) != 1 || TIFFGetField(tif, TIFFTAG_TILELENGTH, &tile_height) != 1 ||
        tile_width == 0 || tile_height == 0) {
        fail(path, "tiled TIFF without a valid tile size");
    }
    const std::uint64_t tile_bytes = TIFFTileSize64(tif);
    const std::uint64_t tile_row_bytes = std::uint64_t{tile_width} * layout.bytes_per_pixel();
    if (tile_bytes > max_tile_bytes) fail(path, "TIFF tiles of " + std::to_string(tile_bytes) + " bytes are too large");
    if (tile_bytes < tile_row_bytes * tile_height) fail(path, "TIFF tile size does not match its dimensions");
    const std::pair<int, int> columns = sink.wanted_columns();
    std::vector<std::uint8_t> tile(static_cast<std::size_t>(tile_bytes));
    std::vector<std::uint8_t> band;  // a row of tiles, for a sink that keeps parts of rows
    for (std::size_t ty = 0; ty < height; ty += tile_height) {
        const std::size_t rows = std::min<std::size_t>(tile_height, height - ty);
        if (static_cast<std::size_t>(sink.next_wanted_row(static_cast<int>(ty))) >= ty + rows) continue;
        std::uint8_t* gray = sink.whole_rows_from(static_cast<int>(ty));
        if (gray == nullptr) {
            band.resize(rows * width);
            gray = band.data();
        }
        for (std::size_t tx = 0; tx < width; tx += tile_width) {
            if (tx >= static_cast<std::size_t>(columns.second) || tx + tile_width <= static_cast<std::size_t>(columns.first)) {
                continue;
            }
            const tmsize_t got = TIFFReadTile(tif, tile.data(), static_cast<std::uint32_t>(tx),
                                              static_cast<std::uint32_t>(ty), 0, 0);
            if (got < 0 || static_cast<std::uint64_t>(got) < tile_row_bytes * tile_height || messages.data_warning[0] != '\0') {
                fail(path, "corrupt or truncated TIFF in the tile at (" + std::to_string(tx) + ", " + std::to_string(ty) +
                               "): " + error_or(messages, "the tile decodes to less data than it needs"));
            }
            const std::size_t n = std::min<std::size_t>(tile_width, width - tx);
            for (std::size_t r = 0; r < rows; ++r) {
                convert_pixels(tile.data() + r * tile_row_bytes, layout, n, gray + r * width + tx);
            }
        }
        if (gray == band.data()) {
            for (std::size_t r = 0; r < rows; ++r) {
                const int y = static_cast<int>(ty + r);
                std::memcpy(sink.row(y), band.data() + r * width, width);
                sink.row_done(y);
            }
        }
    }
}

// A bilevel image, strip by strip: every strip must decode to all its rows.
// Black and white become 0 and 255 whichever of them the file stores as 1.
void decode_bilevel(const std::string& path, TIFF* tif, const tiff_messages& messages, row_sink& sink) {
    const std::size_t width = static_cast<std::size_t>(sink.width());
    const std::size_t height = static_cast<std::size_t>(sink.height());
    std::uint16_t samples = 1, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    if (TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric) != 1) fail(path, "TIFF states no photometric interpretation");
    if (samples != 1 || (photometric != PHOTOMETRIC_MINISWHITE && photometric != PHOTOMETRIC_MINISBLACK)) {
        fail(path, "TIFF with 1 bit per sample is supported for black-and-white images only");
    }
    if (TIFFIsTiled(tif)) fail(path, "tiled black-and-white TIFF is not supported (strips are)");
    std::uint32_t rows_per_strip = static_cast<std::uint32_t>(height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
    if (rows_per_strip == 0 || rows_per_strip > height) rows_per_strip = static_cast<std::uint32_t>(height);
    const std::size_t row_bytes = (width + 7) / 8;
    const std::uint32_t strips = TIFFNumberOfStrips(tif);
    if (strips != (height + rows_per_strip - 1) / rows_per_strip) {
        fail(path, "TIFF has " + std::to_string(strips) + " strips where its rows need " +
                       std::to_string((height + rows_per_strip - 1) / rows_per_strip));
    }
    const std::uint8_t ink = photometric == PHOTOMETRIC_MINISWHITE ? 0 : 255;  // a 1 bit
    const std::uint8_t blank = static_cast<std::uint8_t>(255 - ink);              // a 0 bit
    std::vector<std::uint8_t> strip(row_bytes * rows_per_strip);
    for (std::uint32_t s = 0; s < strips; ++s) {
        const std::size_t first = std::size_t{s} * rows_per_strip;
        const std::size_t rows = std::min<std::size_t>(rows_per_strip, height - first);
        if (static_cast<std::size_t>(sink.next_wanted_row(static_cast<int>(first))) >= first + rows) continue;
        const tmsize_t want = static_cast<tmsize_t>(rows * row_bytes);
        const tmsize_t got = TIFFReadEncodedStrip(tif, s, strip.data(), want);
        if (got != want || messages.data_warning[0] != '\0') {
            const std::string why = error_or(messages, "it decodes to fewer rows than it holds");
            fail(path, "corrupt or truncated TIFF: strip " + std::to_string(s) + " (rows " + std::to_string(first) +
                           " to " + std::to_string(first + rows - 1) + "): " + why);
        }
        for (std::size_t r = 0; r < rows; ++r) {
            const std::uint8_t* bits = strip.data() + r * row_bytes;
            const int y = static_cast<int>(first + r);
            std::uint8_t* out = sink.row(y);
            for (std::size_t x = 0; x < width; ++x) out[x] = (bits[x >> 3] >> (7 - (x & 7))) & 1 ? ink : blank;
            sink.row_done(y);
        }
    }
}

// Makes the given page (from 1) the current directory.
void select_page(const std::string& path, TIFF* tif, int page) {
    if (page == 1) return;
    if (page < 1 || TIFFSetDirectory(tif, static_cast<tdir_t>(page - 1)) != 1) {
        const tdir_t pages = TIFFNumberOfDirectories(tif);
        fail(path, "page " + std::to_string(page) + " asked for, but the file holds " + std::to_string(pages) +
                       (pages == 1 ? " page" : " pages"));
    }
}

}  // namespace

void decode_tiff(const scan_file& scan, const image_load_options& options, decode_target& target) {
    const std::string& path = scan->path();
    tiff_messages messages;
    tiff_file file(*scan, messages);
    TIFF* tif = file.get();
    // The first page's directory, read on opening, says nothing of another.
    if (options.page != 1) messages.data_warning[0] = '\0';
    select_page(path, tif, options.page);
    // Where the pixel data lies, once the header's own limits have passed.
    const auto refuse_damaged_layout = [&] {
        if (messages.data_warning[0] != '\0') fail(path, std::string("corrupt or truncated TIFF: ") + messages.data_warning);
    };

    std::uint32_t width = 0, height = 0;
    if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height) != 1) {
        fail(path, "TIFF states no image size");
    }
    check_dimensions(path, width, height);
    image_header header;
    header.stated_dpi = check_tiff_resolution(path, tif, options);
    header.width = static_cast<int>(width);
    header.height = static_cast<int>(height);
    // The rows are decoded as they lie; the loader shows them as the
    // Orientation tag says, as a viewer does (libtiff drops a value that is
    // no orientation, and the rows then show as they lie).
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    header.orientation = orientation >= ORIENTATION_TOPLEFT && orientation <= ORIENTATION_LEFTBOT ? orientation : 1;

    std::uint16_t bits = 8;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (bits == 1) {
        if (!TIFFIsCODECConfigured(compression)) {
            fail(path, "TIFF compression scheme " + std::to_string(compression) + " cannot be decoded here");
        }
        header.bilevel = true;
        refuse_damaged_layout();
        row_sink* sink = target.start(header);
        messages.decoding = true;
        if (sink != nullptr) decode_bilevel(path, tif, messages, *sink);
    } else {
        const pixel_layout layout = read_layout(path, tif);
        TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
        if (!TIFFIsCODECConfigured(compression)) {
            fail(path, "TIFF compression scheme " + std::to_string(compression) + " cannot be decoded here");
        }
        refuse_damaged_layout();
        find_rows_in_file(scan, tif, layout, width, height, header);
        row_sink* sink = target.start(header);
        if (sink == nullptr) return;
        messages.decoding = true;
        if (TIFFIsTiled(tif)) {
            decode_tiles(path, tif, messages, layout, *sink);
        } else {
            decode_strips(path, tif, messages, layout, *sink);
        }
    }
}

}  // namespace tovelandrix::host::detail
