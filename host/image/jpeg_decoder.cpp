// JPEG through libjpeg(-turbo): gray, YCbCr and RGB, baseline and
// progressive. Gray is decoded straight into gray rows; colour is decoded to
// RGB, a row at a time into one reused buffer, and each pixel becomes its
// lightest channel (sample_gray.h): libjpeg's own gray output of a colour
// JPEG is the Y channel, a luma, which reads a coloured fringe as toner.
//
// libjpeg reports errors by longjmp; every libjpeg call is made inside
// decode(), which declares no object with a destructor after its setjmp, so a
// longjmp never skips a destructor. Its warnings (corrupt data it would paper
// over, a file that ends early and would be filled with gray) end the decoding
// as errors do: a scan must hold the pixels the scanner saw.
#include <cstdio>
#include <fcntl.h>
#include <jpeglib.h>
#include <jerror.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "image_decoder.h"
#include "sample_gray.h"

namespace tovelandrix::host::detail {
namespace {

// libjpeg's own memory (the coefficients of a progressive JPEG are all kept
// until the last scan: 2 bytes per pixel and component) may not grow past
// this; beyond it libjpeg stops with an error instead of using gigabytes
// (libjpeg-turbo has no backing store to spill to). A progressive A3 scan at
// 600 dpi needs 140 MB in gray, 420 MB in colour without subsampling; at
// 1200 dpi, with a bed of 20 mm around it, 623 MB in gray, which still
// leaves the analysis under 1 GB.
constexpr long max_decoder_memory_mib = 768;
constexpr long max_decoder_memory = max_decoder_memory_mib << 20;

// A progressive JPEG of hundreds of scans makes libjpeg pass over all its
// coefficients for every one; scanners write about ten.
constexpr int max_progressive_scans = 100;

// The resolution the data states, if any.
struct stated_resolution {
    bool has_resolution = false;
    double x_dpi = 0;
    double y_dpi = 0;
};

struct jpeg_reader {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    char error[JMSG_LENGTH_MAX + 64] = {};
    bool over_memory = false;  // libjpeg stopped at max_decoder_memory
    bool created = false;
    std::FILE* file = nullptr;

    // Outputs live here, outside decode(), so that a longjmp leaks nothing.
    stated_resolution out;
    image_header header;
    std::vector<JSAMPROW> rows;
    std::vector<JSAMPLE> rgb;  // one decoded colour row
    // Every sample is inverted before it becomes gray (a PDF image's /Decode
    // [1 0 ...]).
    bool invert = false;

    jpeg_reader() = default;
    jpeg_reader(const jpeg_reader&) = delete;
    jpeg_reader& operator=(const jpeg_reader&) = delete;
    ~jpeg_reader() {
        if (created) jpeg_destroy_decompress(&cinfo);
        if (file != nullptr) std::fclose(file);
    }
};

jpeg_reader& reader_of(j_common_ptr cinfo) { return *static_cast<jpeg_reader*>(cinfo->client_data); }

extern "C" void on_jpeg_error(j_common_ptr cinfo) {
    jpeg_reader& reader = reader_of(cinfo);
    const int code = cinfo->err->msg_code;
    reader.over_memory = code == JERR_NO_BACKING_STORE || code == JERR_OUT_OF_MEMORY;
    (*cinfo->err->format_message)(cinfo, reader.error);
    std::longjmp(reader.jump, 1);
}

extern "C" void on_jpeg_message(j_common_ptr cinfo, int msg_level) {
    if (msg_level < 0) on_jpeg_error(cinfo);  // a warning: corrupt or missing data
}

extern "C" void on_jpeg_progress(j_common_ptr common) {
    auto cinfo = reinterpret_cast<j_decompress_ptr>(common);
    if (cinfo->input_scan_number > max_progressive_scans) {
        jpeg_reader& reader = reader_of(common);
        std::snprintf(reader.error, sizeof reader.error, "more than %d progressive scans", max_progressive_scans);
        std::longjmp(reader.jump, 1);
    }
}

std::uint32_t read_u16(const JOCTET* p, bool big) { return big ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]); }
std::uint32_t read_u32(const JOCTET* p, bool big) {
    return big ? (std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3])
               : (std::uint32_t{p[3]} << 24 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[1]} << 8 | p[0]);
}

// The first image directory of an EXIF block (a TIFF structure after
// "Exif\0\0"): its entries, 12 bytes each, lying whole inside the block.
struct exif_directory {
    const JOCTET* tiff = nullptr;  // the TIFF structure, offsets count from here
    std::size_t size = 0;          // its bytes
    bool big = false;              // big-endian ("MM")
    std::uint32_t ifd = 0;         // the directory's offset
    std::uint32_t entries = 0;
    const JOCTET* entry(std::uint32_t i) const { return tiff + ifd + 2 + std::size_t{12} * i; }
};

// Returns false when the block is no EXIF block or its first directory does
// not lie inside it.
bool first_exif_directory(const JOCTET* data, std::size_t size, exif_directory& d) {
    if (size < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return false;
    d.tiff = data + 6;
    d.size = size - 6;
    if (d.tiff[0] == 'M' && d.tiff[1] == 'M') {
        d.big = true;
    } else if (!(d.tiff[0] == 'I' && d.tiff[1] == 'I')) {
        return false;
    }
    if (read_u16(d.tiff + 2, d.big) != 42) return false;
    d.ifd = read_u32(d.tiff + 4, d.big);
    if (d.ifd > d.size || d.size - d.ifd < 2) return false;
    d.entries = read_u16(d.tiff + d.ifd, d.big);
    return (d.size - d.ifd - 2) / 12 >= d.entries;
}

// XResolution / YResolution / ResolutionUnit of the first image directory of
// an EXIF block. Returns false when the block states no resolution in inches
// or centimetres.
bool exif_resolution(const JOCTET* data, std::size_t size, double& x_dpi, double& y_dpi) {
    exif_directory d;
    if (!first_exif_directory(data, size, d)) return false;
    const JOCTET* tiff = d.tiff;
    const std::size_t n = d.size;
    const bool big = d.big;
    double rational[2] = {0, 0};
    bool has[2] = {false, false};
    std::uint32_t unit = 2;  // inches unless stated
    for (std::uint32_t i = 0; i < d.entries; ++i) {
        const JOCTET* e = d.entry(i);
        const std::uint32_t tag = read_u16(e, big);
        const std::uint32_t type = read_u16(e + 2, big);
        if ((tag == 282 || tag == 283) && type == 5) {
            const std::uint32_t at = read_u32(e + 8, big);
            if (at > n || n - at < 8) continue;
            const std::uint32_t num = read_u32(tiff + at, big);
            const std::uint32_t den = read_u32(tiff + at + 4, big);
            if (den == 0) continue;
            rational[tag - 282] = static_cast<double>(num) / den;
            has[tag - 282] = true;
        } else if (tag == 296 && type == 3) {
            unit = read_u16(e + 8, big);
        }
    }
    if (!has[0] && !has[1]) return false;
    if (unit != 2 && unit != 3) return false;  // an aspect ratio only
    if (!has[0]) rational[0] = rational[1];
    if (!has[1]) rational[1] = rational[0];
    const double to_dpi = unit == 3 ? 2.54 : 1.0;
    x_dpi = rational[0] * to_dpi;
    y_dpi = rational[1] * to_dpi;
    return true;
}

// The Orientation (0x0112) of the first image directory of an EXIF block:
// as stated, 1 when the block states none.
std::uint32_t exif_orientation(const JOCTET* data, std::size_t size) {
    exif_directory d;
    if (!first_exif_directory(data, size, d)) return 1;
    for (std::uint32_t i = 0; i < d.entries; ++i) {
        const JOCTET* e = d.entry(i);
        if (read_u16(e, d.big) == 0x0112 && read_u16(e + 2, d.big) == 3) return read_u16(e + 8, d.big);
    }
    return 1;
}

// The orientation the file's EXIF block states (1 when none): the first
// APP1 block that is an EXIF block, as viewers read it.
std::uint32_t stated_orientation(const jpeg_decompress_struct& cinfo) {
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            return exif_orientation(m->data, m->data_length);
        }
    }
    return 1;
}

// The resolution the file states: the JFIF density when it has units,
// otherwise the EXIF resolution.
void read_density(jpeg_reader& reader) {
    const jpeg_decompress_struct& cinfo = reader.cinfo;
    stated_resolution& out = reader.out;
    if (cinfo.saw_JFIF_marker && (cinfo.density_unit == 1 || cinfo.density_unit == 2)) {
        const double to_dpi = cinfo.density_unit == 2 ? 2.54 : 1.0;
        out.has_resolution = true;
        out.x_dpi = cinfo.X_density * to_dpi;
        out.y_dpi = cinfo.Y_density * to_dpi;
        return;
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && exif_resolution(m->data, m->data_length, out.x_dpi, out.y_dpi)) {
            out.has_resolution = true;
            return;
        }
    }
}

// invert: each channel is inverted first (the lightest channel of the
// inverted colour).
void rgb_to_gray(const JSAMPLE* rgb, std::size_t n, std::uint8_t* out, bool invert) {
    if (invert) {
        for (std::size_t i = 0; i < n; ++i, rgb += 3) out[i] = gray8_from_rgb8(255u - rgb[0], 255u - rgb[1], 255u - rgb[2]);
        return;
    }
    for (std::size_t i = 0; i < n; ++i, rgb += 3) out[i] = gray8_from_rgb8(rgb[0], rgb[1], rgb[2]);
}

void invert_gray(std::uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(255 - p[i]);
}

// Returns false with reader.error set when libjpeg fails. Throws
// image_load_error for a JPEG it will not decode.
bool decode(jpeg_reader& reader, const std::string& path, const std::uint8_t* data, std::size_t size,
            const image_load_options* options, decode_target& target) {
    jpeg_decompress_struct& cinfo = reader.cinfo;
    if (setjmp(reader.jump)) return false;

    cinfo.err = jpeg_std_error(&reader.errors);
    reader.errors.error_exit = on_jpeg_error;
    reader.errors.emit_message = on_jpeg_message;
    jpeg_create_decompress(&cinfo);
    reader.created = true;
    cinfo.client_data = &reader;
    cinfo.mem->max_memory_to_use = max_decoder_memory;
    reader.progress.progress_monitor = on_jpeg_progress;
    cinfo.progress = &reader.progress;
    if (reader.file != nullptr) {
        jpeg_stdio_src(&cinfo, reader.file);
    } else {
        jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    }
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    check_dimensions(path, cinfo.image_width, cinfo.image_height);
    if (cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK) {
        fail(path, "CMYK JPEG is not supported; scan in gray or colour (RGB)");
    }
    if (cinfo.jpeg_color_space != JCS_GRAYSCALE && cinfo.jpeg_color_space != JCS_YCbCr &&
        cinfo.jpeg_color_space != JCS_RGB) {
        // libjpeg knows no colour space for 2 components (or more than 4):
        // the count is the fact to state.
        fail(path, "JPEG of " + std::to_string(cinfo.num_components) +
                       " colour components is not supported (1, gray, or 3, colour, are)");
    }
    read_density(reader);
    if (options != nullptr && reader.out.has_resolution) {
        reader.header.stated_dpi = check_resolution(path, reader.out.x_dpi, reader.out.y_dpi, *options);
    }
    if (options != nullptr) {
        // A JPEG file shows as its EXIF orientation says; JPEG data inside a
        // PDF is drawn as the page draws it, whatever it states.
        // 0 is written by cameras for "unknown", and shown as the rows lie.
        const std::uint32_t orientation = std::max<std::uint32_t>(stated_orientation(cinfo), 1);
        if (orientation > 8) {
            fail(path, "the JPEG's EXIF Orientation (0x0112) is " + std::to_string(orientation) +
                           ", which is no orientation (1 to 8 are)");
        }
        reader.header.orientation = static_cast<int>(orientation);
    }

    const bool colour = cinfo.jpeg_color_space != JCS_GRAYSCALE;
    cinfo.out_color_space = colour ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != (colour ? 3 : 1) || cinfo.output_width != cinfo.image_width ||
        cinfo.output_height != cinfo.image_height) {
        fail(path, colour ? "the JPEG decoder does not deliver three colour samples per pixel"
                          : "the JPEG decoder does not deliver one gray sample per pixel");
    }
    const std::size_t w = cinfo.output_width;
    const std::size_t h = cinfo.output_height;
    reader.header.width = static_cast<int>(w);
    reader.header.height = static_cast<int>(h);
    row_sink* sink = target.start(reader.header);
    if (sink == nullptr) {
        jpeg_abort_decompress(&cinfo);
        return true;
    }
    if (colour) reader.rgb.resize(3 * w);
    std::uint8_t* plane = sink->whole_rows_from(0);
    if (plane != nullptr && colour) {
        // The whole image in one plane, each row converted from RGB.
        while (cinfo.output_scanline < cinfo.output_height) {
            const std::size_t y = cinfo.output_scanline;
            JSAMPROW row = reader.rgb.data();
            if (jpeg_read_scanlines(&cinfo, &row, 1) == 0) {
                std::snprintf(reader.error, sizeof reader.error, "the decoder delivers no more rows");
                return false;
            }
            rgb_to_gray(row, w, plane + y * w, reader.invert);
        }
    } else if (plane != nullptr) {
        // The whole image in one plane: libjpeg writes its rows in place, as
        // many at a time as it likes.
        reader.rows.resize(h);
        for (std::size_t y = 0; y < h; ++y) reader.rows[y] = plane + y * w;
        while (cinfo.output_scanline < cinfo.output_height) {
            if (jpeg_read_scanlines(&cinfo, reader.rows.data() + cinfo.output_scanline,
                                    cinfo.output_height - cinfo.output_scanline) == 0) {
                std::snprintf(reader.error, sizeof reader.error, "the decoder delivers no more rows");
                return false;
            }
        }
        if (reader.invert) invert_gray(plane, w * h);
    } else {
        // Rows nobody keeps are skipped (their data is still read) and the
        // columns outside every window cropped; libjpeg-turbo gives the kept
        // pixels as a whole decoding does, but for the crop's first and last
        // column in colour: subsampled chroma is upsampled from each
        // column's neighbours, which a crop's edge column lacks. So colour is
        // cropped one column wider on each side.
        JDIMENSION x_offset = 0;
        const std::pair<int, int> columns = sink->wanted_columns();
        if (columns.first < columns.second && (columns.first > 0 || static_cast<std::size_t>(columns.second) < w)) {
            const std::size_t margin = colour ? 1 : 0;
            const std::size_t first = static_cast<std::size_t>(columns.first);
            const std::size_t end = std::min(w, static_cast<std::size_t>(columns.second) + margin);
            x_offset = static_cast<JDIMENSION>(first > margin ? first - margin : 0);
            JDIMENSION crop_width = static_cast<JDIMENSION>(end - x_offset);
            jpeg_crop_scanline(&cinfo, &x_offset, &crop_width);
        }
        while (cinfo.output_scanline < cinfo.output_height) {
            const int y = static_cast<int>(cinfo.output_scanline);
            const int next = sink->next_wanted_row(y);
            if (next > y) {
                jpeg_skip_scanlines(&cinfo, static_cast<JDIMENSION>(next - y));
                continue;
            }
            JSAMPROW row = colour ? reader.rgb.data() : sink->row(y) + x_offset;
            if (jpeg_read_scanlines(&cinfo, &row, 1) == 0) {
                std::snprintf(reader.error, sizeof reader.error, "the decoder delivers no more rows");
                return false;
            }
            if (colour) {
                // Only the kept columns are converted: the crop spans every
                // window, a row's windows a few pieces of it.
                std::uint8_t* out = sink->row(y);
                const std::size_t crop_end = x_offset + static_cast<std::size_t>(cinfo.output_width);
                if (const std::vector<std::pair<int, int>>* kept = sink->kept_columns(y)) {
                    for (const std::pair<int, int>& k : *kept) {
                        const std::size_t x0 = std::max<std::size_t>(static_cast<std::size_t>(k.first), x_offset);
                        const std::size_t x1 = std::min<std::size_t>(static_cast<std::size_t>(k.second), crop_end);
                        if (x0 < x1) rgb_to_gray(row + 3 * (x0 - x_offset), x1 - x0, out + x0, reader.invert);
                    }
                } else {
                    rgb_to_gray(row, cinfo.output_width, out + x_offset, reader.invert);
                }
            } else if (reader.invert) {
                invert_gray(sink->row(y) + x_offset, cinfo.output_width);
            }
            sink->row_done(y);
        }
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

// Why decode() failed: the memory limit named, or libjpeg's message.
[[noreturn]] void fail_decoding(const std::string& path, const jpeg_reader& reader, const char* what) {
    if (reader.over_memory) {
        fail(path, std::string(what) + " of " + std::to_string(reader.cinfo.image_width) + " x " +
                       std::to_string(reader.cinfo.image_height) + " pixels needs more than " +
                       std::to_string(max_decoder_memory_mib) + " MiB to decode (the limit)");
    }
    fail(path, std::string("corrupt or truncated ") + what + ": " + reader.error);
}

}  // namespace

void decode_jpeg_data(const std::string& path, const std::uint8_t* data, std::size_t size, decode_target& target,
                      bool invert) {
    jpeg_reader reader;
    reader.invert = invert;
    if (!decode(reader, path, data, size, nullptr, target)) fail_decoding(path, reader, "JPEG data");
}

void decode_jpeg(const scan_file& file, const image_load_options& options, decode_target& target) {
    const std::string& path = file->path();
    jpeg_reader reader;
    reader.file = file->open_stream();
    if (!decode(reader, path, nullptr, 0, &options, target)) fail_decoding(path, reader, "JPEG");
}

}  // namespace tovelandrix::host::detail
