/*
 * Writes the image and byte files the scanner tests read. temp_dir makes a unique directory with
 * mkdtemp and removes it, with everything in it, when destroyed. write_png and write_tiff take
 * interleaved samples, row after row, and pack them into the byte layout each library writes.
 * read_bytes, write_bytes and png_chunk let tests build files by hand, with chunk lengths and CRCs
 * already in place.
 */
#include "test_files.h"

#include <png.h>
#include <stdlib.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tovelandrix::testing {

temp_dir::temp_dir() {
    // mkdtemp rewrites the trailing XXXXXX in place, so the string's own buffer is passed and then
    // kept as the path.
    std::string pattern = (std::filesystem::temp_directory_path() / "scanner-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

temp_dir::~temp_dir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void write_png(const std::string& path, int width, int height, const std::vector<std::uint16_t>& samples,
               const png_options& options) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) throw std::runtime_error("cannot write " + path);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here; the write structs and the file are released,
    // then the error becomes an exception.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        throw std::runtime_error("libpng failed writing " + path);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, options.bit_depth, options.colour_type,
                 options.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    if (options.pixels_per_unit) {
        png_set_pHYs(png, info, *options.pixels_per_unit, *options.pixels_per_unit, options.phys_unit);
    }
    std::vector<png_color> palette;
    // Entries are read three bytes at a time, and a leftover one or two bytes are ignored: 7 bytes
    // give 2 entries.
    for (std::size_t i = 0; i + 2 < options.palette_rgb.size(); i += 3) {
        palette.push_back(png_color{options.palette_rgb[i], options.palette_rgb[i + 1], options.palette_rgb[i + 2]});
    }
    // No PLTE chunk is set unless the palette has at least one full entry.
    if (!palette.empty()) png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    png_write_info(png, info);

    // Both values come from the header just set, so they follow colour_type and bit_depth: 16-bit
    // RGB at width 301 gives 3 channels and 1806 bytes a row.
    const int channels = png_get_channels(png, info);
    const std::size_t row_bytes = png_get_rowbytes(png, info);
    // Rows start zeroed because depths below 8 OR their bits into shared bytes.
    std::vector<std::vector<png_byte>> rows(height, std::vector<png_byte>(row_bytes, 0));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < channels; ++c) {
                // samples must hold width × height × channels values.
                const std::uint16_t v = samples[(static_cast<std::size_t>(y) * width + x) * channels + c];
                if (options.bit_depth == 16) {
                    // PNG stores 16-bit samples with the most significant byte first.
                    rows[y][(x * channels + c) * 2] = static_cast<png_byte>(v >> 8);
                    rows[y][(x * channels + c) * 2 + 1] = static_cast<png_byte>(v & 0xFF);
                } else if (options.bit_depth == 8) {
                    rows[y][x * channels + c] = static_cast<png_byte>(v);
                } else {  // 1, 2 or 4 bits, one channel, leftmost pixel in the high bits
                    // At depth 4 there are 2 pixels a byte; x=2 gets shift 8−4·1=4, the high
                    // nibble of byte 1, and x=3 gets shift 0, its low nibble.
                    const int per_byte = 8 / options.bit_depth;
                    const int shift = 8 - options.bit_depth * (x % per_byte + 1);
                    rows[y][x / per_byte] |= static_cast<png_byte>(v << shift);
                }
            }
        }
    }
    std::vector<png_bytep> pointers(height);
    for (int y = 0; y < height; ++y) pointers[y] = rows[y].data();
    // Given the whole image, libpng does the Adam7 passes itself when interlacing is set.
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

void write_tiff(const std::string& path, int width, int height, const std::vector<std::uint16_t>& samples,
                const tiff_options& options) {
    // The mode's last letter picks the file's byte order: b for big-endian, l for little-endian.
    TIFF* tif = TIFFOpen(path.c_str(), options.big_endian ? "wb" : "wl");
    if (tif == nullptr) throw std::runtime_error("cannot write " + path);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, static_cast<std::uint16_t>(options.bits));
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, static_cast<std::uint16_t>(options.samples_per_pixel));
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, static_cast<std::uint16_t>(options.photometric));
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, static_cast<std::uint16_t>(PLANARCONFIG_CONTIG));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, static_cast<std::uint16_t>(options.compression));
    if (options.predictor != 1) TIFFSetField(tif, TIFFTAG_PREDICTOR, static_cast<std::uint16_t>(options.predictor));
    // A fourth RGB sample or a second gray sample is marked as unassociated alpha in the
    // ExtraSamples tag.
    if ((options.photometric == PHOTOMETRIC_RGB && options.samples_per_pixel == 4) ||
        (options.photometric == PHOTOMETRIC_MINISBLACK && options.samples_per_pixel == 2)) {
        const std::uint16_t extra[1] = {EXTRASAMPLE_UNASSALPHA};
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<std::uint16_t>(1), extra);
    }
    if (options.resolution) {
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, *options.resolution);
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, *options.resolution);
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, static_cast<std::uint16_t>(options.resolution_unit));
    }
    if (options.photometric == PHOTOMETRIC_PALETTE) {
        const std::uint16_t* map = options.colour_map.data();
        // colour_map must hold 768 values: 256 red, then 256 green, then 256 blue.
        TIFFSetField(tif, TIFFTAG_COLORMAP, map, map + 256, map + 512);
    }

    const int spp = options.samples_per_pixel;
    const std::size_t sample_bytes = options.bits / 8;
    const auto pack = [&](int x, int y, std::uint8_t* out) {
        for (int c = 0; c < spp; ++c) {
            const std::uint16_t v = samples[(static_cast<std::size_t>(y) * width + x) * spp + c];
            if (sample_bytes == 2) {
                // memcpy keeps the host byte order of the 16-bit sample.
                std::memcpy(out + c * 2, &v, 2);
            } else {
                out[c] = static_cast<std::uint8_t>(v);
            }
        }
    };
    const std::size_t pixel_bytes = spp * sample_bytes;
    bool ok = true;
    if (options.tiled) {
        const int t = options.tile_size;
        TIFFSetField(tif, TIFFTAG_TILEWIDTH, static_cast<std::uint32_t>(t));
        TIFFSetField(tif, TIFFTAG_TILELENGTH, static_cast<std::uint32_t>(t));
        // Edge tiles stay zero past the image: at width 301 and t=16, the last tile column starts
        // at 288, with 13 real columns and 3 of padding.
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(t) * t * pixel_bytes);
        for (int ty = 0; ty < height; ty += t) {
            for (int tx = 0; tx < width; tx += t) {
                std::fill(tile.begin(), tile.end(), 0);
                for (int r = 0; r < t && ty + r < height; ++r) {
                    for (int c = 0; c < t && tx + c < width; ++c) pack(tx + c, ty + r, &tile[(r * t + c) * pixel_bytes]);
                }
                // Once one write fails, ok stays false and the short-circuit skips every later
                // TIFFWriteTile call.
                ok = ok && TIFFWriteTile(tif, tile.data(), tx, ty, 0, 0) >= 0;
            }
        }
    } else {
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(options.rows_per_strip));
        std::vector<std::uint8_t> line(width * pixel_bytes);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) pack(x, y, &line[x * pixel_bytes]);
            ok = ok && TIFFWriteScanline(tif, line.data(), y, 0) >= 0;
        }
    }
    // The file is closed before the failure check, so it is released on both paths.
    TIFFClose(tif);
    if (!ok) throw std::runtime_error("libtiff failed writing " + path);
}

void write_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    // A single stream check after the write catches a failed open as well as a failed write.
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    // A file that cannot be opened inserts nothing, so the result is an empty string, not an
    // exception.
    content << in.rdbuf();
    return content.str();
}

std::string big_endian32(std::uint32_t v) {
    // Most significant byte first: 13 gives the bytes 0, 0, 0, 13.
    return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
                       static_cast<char>(v)};
}

std::string png_chunk(const std::string& type, const std::string& data) {
    const std::string body = type + data;
    // The CRC covers the type and the data but not the length field, as PNG requires.
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size()));
    // The length counts only the data, so a chunk with empty data, such as IEND, comes to 12
    // bytes.
    return big_endian32(static_cast<std::uint32_t>(data.size())) + body + big_endian32(static_cast<std::uint32_t>(crc));
}

}  // namespace tovelandrix::testing
