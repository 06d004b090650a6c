// PNG through libpng. libpng reports errors by longjmp; every libpng call is
// made inside decode(), which declares no object with a destructor after its
// setjmp, so a longjmp never skips a destructor.
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "image_decoder.h"
#include "sample_gray.h"

namespace tovelandrix::host::detail {
namespace {

// No chunk that the analysis reads is large: anything claiming more is
// refused before libpng allocates for it (image data has its own limit).
constexpr png_alloc_size_t chunk_memory_limit = 8u << 20;

// An interlaced image is decoded whole before it can be turned into gray;
// that buffer may be at most this large.
constexpr std::size_t interlaced_buffer_budget = std::size_t{512} << 20;

// Known chunks that carry nothing the analysis uses; they are skipped like
// unknown ones, unread into memory. pHYs (the resolution) is kept.
constexpr png_byte skipped_chunks[] = {
    'b', 'K', 'G', 'D', '\0', 'c', 'H', 'R', 'M', '\0', 'e', 'X', 'I', 'f', '\0', 'g', 'A', 'M', 'A', '\0',
    'h', 'I', 'S', 'T', '\0', 'i', 'C', 'C', 'P', '\0', 'i', 'T', 'X', 't', '\0', 'o', 'F', 'F', 's', '\0',
    'p', 'C', 'A', 'L', '\0', 's', 'C', 'A', 'L', '\0', 's', 'B', 'I', 'T', '\0', 's', 'P', 'L', 'T', '\0',
    's', 'R', 'G', 'B', '\0', 't', 'E', 'X', 't', '\0', 't', 'I', 'M', 'E', '\0', 't', 'R', 'N', 'S', '\0',
    'z', 'T', 'X', 't', '\0',
};

struct png_reader {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    char error[256] = {};
    bool header_refused = false;  // libpng found the IHDR chunk unusable

    // Buffers live here, outside decode(), so that a longjmp leaks nothing.
    image_header header;
    std::unique_ptr<std::uint8_t[]> native;  // decoded rows before conversion; filled by libpng, never cleared
    std::vector<png_bytep> row_pointers;

    ~png_reader() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr) std::fclose(file);
    }
};

extern "C" void on_png_error(png_structp png, png_const_charp message) {
    auto* reader = static_cast<png_reader*>(png_get_error_ptr(png));
    std::snprintf(reader->error, sizeof reader->error, "%s", message);
    png_longjmp(png, 1);
}

// libpng's checks of the IHDR chunk (our size limit among them) warn about
// each fault before they fail. A warning about the image data (more data
// than the rows hold, data after the end of the compressed stream) is an
// error: libpng would go on as if the data were whole. Warnings about
// ancillary chunks (a bad CRC makes libpng drop one) stay harmless.
extern "C" void on_png_warning(png_structp png, png_const_charp message) {
    if (std::strstr(message, "IHDR") != nullptr) static_cast<png_reader*>(png_get_error_ptr(png))->header_refused = true;
    if (std::strncmp(message, "IDAT", 4) == 0) png_error(png, message);
}

extern "C" void on_png_read(png_structp png, png_bytep data, png_size_t length) {
    auto* reader = static_cast<png_reader*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, reader->file) != length) png_error(png, "the file ends early (truncated)");
}

// Converts n decoded pixels of `channels` samples (gray, gray + alpha, RGB or
// RGBA) of the given depth to gray; palette indices through `palette`.
void convert_row(const std::uint8_t* src, int bit_depth, int channels, const std::uint8_t* palette, std::size_t n,
                 std::uint8_t* out) {
    const bool colour = channels >= 3;
    const std::size_t step = static_cast<std::size_t>(channels) * (bit_depth / 8);
    if (palette != nullptr) {
        for (std::size_t i = 0; i < n; ++i) out[i] = palette[src[i]];
    } else if (bit_depth == 8) {
        for (std::size_t i = 0; i < n; ++i, src += step) {
            out[i] = colour ? gray8_from_rgb8(src[0], src[1], src[2]) : src[0];
        }
    } else {
        const auto s16 = [&](std::size_t k) { return (std::uint32_t{src[2 * k]} << 8) | src[2 * k + 1]; };  // big-endian
        for (std::size_t i = 0; i < n; ++i, src += step) {
            out[i] = colour ? gray8_from_rgb16(s16(0), s16(1), s16(2)) : gray8_from_gray16(s16(0));
        }
    }
}

// Whether the decoding may stop before row y: the file's data was checked by
// an earlier decoding and the sink keeps nothing of the rows from y on.
bool nothing_more_wanted(const image_load_options& options, const row_sink& sink, std::size_t y) {
    return options.data_checked && sink.next_wanted_row(static_cast<int>(y)) >= sink.height();
}

// Returns false with reader.error set when libpng fails.
bool decode(png_reader& reader, const std::string& path, const image_load_options& options, decode_target& target) {
    png_structp png = reader.png;
    png_infop info = reader.info;
    if (setjmp(png_jmpbuf(png))) return false;

    png_set_read_fn(png, &reader, on_png_read);
    if (options.data_checked) {
        // The checksums held when the data was checked; the file is still
        // the one checked (it is compared after every read).
        png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
        png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
    }
    // Refused while the IHDR chunk is read, before libpng allocates anything
    // for the image (read_png_into names the size).
    png_set_user_limits(png, gray_image_max_dimension, gray_image_max_dimension);
    png_set_chunk_malloc_max(png, chunk_memory_limit);
    png_set_chunk_cache_max(png, 64);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, skipped_chunks,
                                static_cast<int>(sizeof skipped_chunks / 5));
    png_read_info(png, info);

    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    check_dimensions(path, width, height);

    png_uint_32 x_res = 0, y_res = 0;
    int unit = 0;
    if (png_get_pHYs(png, info, &x_res, &y_res, &unit) != 0 && unit == PNG_RESOLUTION_METER) {
        reader.header.stated_dpi = check_resolution(path, x_res * 0.0254, y_res * 0.0254, options);
    }

    const int colour_type = png_get_color_type(png, info);
    const int depth = png_get_bit_depth(png, info);
    // A palette's colours are converted once; its rows stay indices, one
    // byte each, looked up as they come. Indices past the palette are black,
    // as libpng's own expansion makes them.
    const bool indexed = colour_type == PNG_COLOR_TYPE_PALETTE;
    std::array<std::uint8_t, 256> palette_gray{};
    if (indexed) {
        png_colorp entries = nullptr;
        int count = 0;
        if (png_get_PLTE(png, info, &entries, &count) != PNG_INFO_PLTE || entries == nullptr) {
            png_error(png, "palette image without a palette");
        }
        for (int i = 0; i < count && i < 256; ++i) {
            palette_gray[static_cast<std::size_t>(i)] = gray8_from_rgb8(entries[i].red, entries[i].green, entries[i].blue);
        }
        if (depth < 8) png_set_packing(png);
    }
    if (colour_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
    reader.header.bilevel = colour_type == PNG_COLOR_TYPE_GRAY && depth == 1;
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int bit_depth = png_get_bit_depth(png, info);
    const int channels = png_get_channels(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    if ((bit_depth != 8 && bit_depth != 16) || channels < 1 || channels > 4 ||
        row_bytes != static_cast<std::size_t>(width) * channels * (bit_depth / 8)) {
        png_error(png, "unexpected pixel layout after expansion");
    }

    const std::uint8_t* lookup = indexed ? palette_gray.data() : nullptr;
    const std::size_t w = width;
    const std::size_t h = height;
    reader.header.width = static_cast<int>(w);
    reader.header.height = static_cast<int>(h);
    row_sink* sink = target.start(reader.header);
    if (sink == nullptr) return true;
    if (passes > 1) {
        // Interlaced: every pass adds to every row, so all rows are kept.
        if (row_bytes > interlaced_buffer_budget / h) {
            png_error(png, "interlaced image too large to decode (save the scan without interlacing)");
        }
        reader.native.reset(new std::uint8_t[row_bytes * h]);
        reader.row_pointers.resize(h);
        for (std::size_t y = 0; y < h; ++y) reader.row_pointers[y] = reader.native.get() + y * row_bytes;
        png_read_image(png, reader.row_pointers.data());
        for (std::size_t y = 0; y < h; ++y) {
            convert_row(reader.row_pointers[y], bit_depth, channels, lookup, w, sink->row(static_cast<int>(y)));
            sink->row_done(static_cast<int>(y));
        }
    } else if (bit_depth == 8 && channels == 1) {
        // 8-bit gray, the usual scan: rows decode straight into the sink
        // (palette indices too, looked up in place).
        for (std::size_t y = 0; y < h; ++y) {
            if (nothing_more_wanted(options, *sink, y)) return true;
            std::uint8_t* row = sink->row(static_cast<int>(y));
            png_read_row(png, row, nullptr);
            if (lookup != nullptr) convert_row(row, 8, 1, lookup, w, row);
            sink->row_done(static_cast<int>(y));
        }
    } else {
        reader.native.reset(new std::uint8_t[row_bytes]);
        for (std::size_t y = 0; y < h; ++y) {
            if (nothing_more_wanted(options, *sink, y)) return true;
            png_read_row(png, reader.native.get(), nullptr);
            convert_row(reader.native.get(), bit_depth, channels, lookup, w, sink->row(static_cast<int>(y)));
            sink->row_done(static_cast<int>(y));
        }
    }
    png_read_end(png, nullptr);
    return true;
}

}  // namespace

void decode_png(const scan_file& file, const image_load_options& options, decode_target& target) {
    const std::string& path = file->path();
    png_reader reader;
    reader.file = file->open_stream();
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &reader, on_png_error, on_png_warning);
    if (reader.png == nullptr) fail(path, "cannot set up the PNG decoder");
    reader.info = png_create_info_struct(reader.png);
    if (reader.info == nullptr) fail(path, "cannot set up the PNG decoder");
    if (!decode(reader, path, options, target)) {
        // libpng has stored the size it refused: said as for any format.
        if (reader.header_refused) {
            check_dimensions(path, png_get_image_width(reader.png, reader.info), png_get_image_height(reader.png, reader.info));
        }
        fail(path, std::string("corrupt or truncated PNG: ") + reader.error);
    }
}

}  // namespace tovelandrix::host::detail
