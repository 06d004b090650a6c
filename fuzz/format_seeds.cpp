/*
 * Builds fuzz seeds from one gray picture. libjpeg and libtiff code it as JPEG and Group 4 TIFF,
 * and the hand-written encoders here (zlib wrapping, PNG and TIFF predictors, LZW, ASCIIHex,
 * ASCII85) wrap the same pixels into PDF image streams assembled with the testing PDF builders.
 * write_format_seeds makes the JPEG and the G4 strip first, because the DCT, CCITT and JBIG2 pages
 * reuse them. It then hands the raw pixels to the PDF structure and orientation writers. Every
 * seed goes through write_seed, so each file holds the option byte and then the format's bytes.
 */
#include "format_seeds.h"

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <stdexcept>
#include <string>

#include "pdf_builder.h"

namespace tovelandrix::fuzz {
namespace {

// Option byte 0: the stated resolution is checked; 4: and only a few
// windows are kept.
void write_seed(const std::filesystem::path& file, const std::string& bytes, char option = '\0') {
    // Binary mode keeps newline translation from changing the bytes. The stream state is checked
    // once after both writes, since a failed put leaves the stream failed through the write as
    // well.
    std::ofstream out(file, std::ios::binary);
    out.put(option);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write seed " + file.string());
}

// Gray JPEG with a JFIF density of 600 dpi.
std::string jpeg_bytes(int width, int height, const std::vector<std::uint8_t>& pixels, bool progressive) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);  // libjpeg exits on an error: the seed writer is a build tool
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest lets libjpeg allocate and grow buffer, and size holds its length only after
    // jpeg_finish_compress. That is why the bytes are copied after that call and the buffer is
    // freed once the compressor is destroyed.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults are set after in_color_space because jpeg_set_defaults chooses its settings
    // from it. Quality 85 is then applied with baseline-compatible tables.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    // A density_unit of 1 makes the JFIF densities dots per inch.
    cinfo.density_unit = 1;
    cinfo.X_density = 600;
    cinfo.Y_density = 600;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        // Row k starts at k * width in the row-major pixels. libjpeg takes a non-const row
        // pointer, hence the const_cast.
        JSAMPROW row = const_cast<JSAMPROW>(pixels.data() + std::size_t{cinfo.next_scanline} * std::size_t(width));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::string bytes(reinterpret_cast<const char*>(buffer), size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return bytes;
}

std::string read_all(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A min-is-white Group 4 TIFF of the picture thresholded at mid-gray, in
// one strip; also hands back that strip's coded data.
std::string g4_tiff_bytes(const std::filesystem::path& tmp, int width, int height, const std::vector<std::uint8_t>& pixels,
                          std::string& strip) {
    // libtiff writes to a named file. The TIFF is therefore built in tmp, read back first for its
    // raw strip and then for its whole bytes, and tmp is removed.
    TIFF* tif = TIFFOpen(tmp.c_str(), "w");
    if (tif == nullptr) throw std::runtime_error("cannot write " + tmp.string());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    // Putting every row in one strip means strip 0 holds the whole coded picture, which the
    // read-back below depends on.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 600.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 600.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    // Rows are packed one bit per pixel, most significant bit first: a width of 10 takes 2 bytes,
    // and pixel x = 9 sets bit 0x40 of byte 1. Pixels below 128 become 1 bits, which are black
    // under min-is-white.
    std::vector<std::uint8_t> row((static_cast<std::size_t>(width) + 7) / 8);
    for (int y = 0; y < height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < width; ++x) {
            if (pixels[std::size_t(y) * std::size_t(width) + std::size_t(x)] < 128) row[std::size_t(x) / 8] |= 0x80 >> (x % 8);
        }
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
    tif = TIFFOpen(tmp.c_str(), "r");
    if (tif == nullptr) throw std::runtime_error("cannot read back " + tmp.string());
    // The raw strip is the Group 4 coded data without the TIFF wrapper, the form that the PDF
    // CCITT and JBIG2 seeds embed.
    strip.resize(static_cast<std::size_t>(TIFFRawStripSize64(tif, 0)));
    TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tif);
    std::string bytes = read_all(tmp);
    std::filesystem::remove(tmp);
    return bytes;
}

// A one-page PDF drawing the image at 600 dpi.
std::string pdf_bytes(int width, int height, const std::string& image_entries, const std::string& data) {
    // Pixels become points at 600 dpi: a width of 1200 gives 144 points, which is two inches.
    const double w = width * 72.0 / 600.0, h = height * 72.0 / 600.0;
    // The matrix stretches the unit image square over the whole page, so each pixel covers 1/600
    // inch.
    const std::string cm = "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im Do Q";
    // The resource /Im 5 0 R points at the image stream passed as the first extra object, the same
    // number every one_page_pdf call here uses for it.
    return testing::pdf_file(testing::one_page_pdf(
        w, h, cm, "/Im 5 0 R",
        {testing::pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                 std::to_string(height) + " " + image_entries,
                             data)}));
}

// The structure of a PDF scan, for the fuzzer to start from: page trees
// nested, forms inside forms, and the image under each filter the reader
// undoes, with its parameters.

std::string zlib_bytes(const std::string& raw) {
    // compressBound gives the worst-case size. compress2 writes the real size back into size, and
    // the string is cut to that length. Level 6 is zlib's usual balance of speed and size.
    uLongf size = compressBound(raw.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(&out[0]), &size, reinterpret_cast<const Bytef*>(raw.data()), raw.size(), 6) != Z_OK) {
        throw std::runtime_error("zlib cannot compress a seed");
    }
    out.resize(size);
    return out;
}

// Rows of 8-bit gray with PNG predictors: each row's filter byte cycling
// through None, Sub and Up.
std::string png_predicted(int width, int height, const std::string& raw) {
    std::string out;
    const std::size_t w = static_cast<std::size_t>(width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        // Row 0 is None, row 1 Sub, row 2 Up and row 3 None again. An Up row always has y of at
        // least 2, so a row above it exists.
        const int type = static_cast<int>(y % 3);
        out += static_cast<char>(type);
        for (std::size_t x = 0; x < w; ++x) {
            const unsigned char v = static_cast<unsigned char>(raw[y * w + x]);
            // before is the left neighbour for Sub (0 at x = 0) and the sample above for Up. The
            // difference wraps mod 256, so Sub on 10, 13, 12 gives 10, 3, 255.
            const unsigned char before = type == 1 && x > 0 ? static_cast<unsigned char>(raw[y * w + x - 1])
                                         : type == 2 && y > 0 ? static_cast<unsigned char>(raw[(y - 1) * w + x])
                                                              : 0;
            out += static_cast<char>(static_cast<unsigned char>(v - before));
        }
    }
    return out;
}

// Rows of 8-bit gray with the TIFF predictor: each sample less the one left of it.
std::string tiff_predicted(int width, int height, const std::string& raw) {
    std::string out = raw;
    const std::size_t w = static_cast<std::size_t>(width);
    for (std::size_t y = 0; y < static_cast<std::size_t>(height); ++y) {
        // Differences are read from raw, not from out, so the walk direction does not change the
        // result, and sample 0 of each row stays as it is. A row 200, 50 becomes 200, 106.
        for (std::size_t x = w; x-- > 1;) {
            out[y * w + x] = static_cast<char>(static_cast<unsigned char>(raw[y * w + x]) - static_cast<unsigned char>(raw[y * w + x - 1]));
        }
    }
    return out;
}

// LZW as PDF's LZWDecode reads it: codes from 9 to 12 bits, first bit
// first, a clear-table code first and the end-of-data code last; with
// early_change 1 a code grows one code early.
std::string lzw_bytes(const std::string& raw, int early_change) {
    std::string out;
    std::uint32_t bit_buffer = 0;
    int bit_count = 0;
    int bits = 9;
    // put appends a code at the current width, high bit first, and emits whole bytes as they fill.
    // The mask keeps only the leftover bits, fewer than 8, so with codes of at most 12 bits the
    // 32-bit buffer never holds more than 19 bits.
    const auto put = [&](int code) {
        bit_buffer = (bit_buffer << bits) | static_cast<std::uint32_t>(code);
        bit_count += bits;
        while (bit_count >= 8) {
            out += static_cast<char>(bit_buffer >> (bit_count - 8));
            bit_count -= 8;
        }
        bit_buffer &= (1u << bit_count) - 1;
    };
    // Single bytes map to codes 0 to 255, and 256 and 257 are the clear and end-of-data codes, so
    // new strings start at 258.
    std::map<std::string, int> table;
    int next = 258;
    const auto reset = [&] {
        table.clear();
        for (int c = 0; c < 256; ++c) table[std::string(1, static_cast<char>(c))] = c;
        next = 258;
        bits = 9;
    };
    // The reader adds its entry one code late, and widens its codes when its
    // next entry reaches the width's end, less one with early change.
    const auto grow = [&] {
        ++next;
        // With early_change 1, adding code 511 makes next 512, and 512 + 1 exceeds 512, so codes
        // widen to 10 bits. With early_change 0 the widening waits until next is 513. The width
        // stops growing at 12.
        if (next + early_change > (1 << bits) && bits < 12) ++bits;
    };
    reset();
    put(256);
    std::string w;
    // Matching is greedy: w grows while w + c is in the table. On the first unknown extension the
    // code for w goes out, w + c is added, and matching starts again from c.
    for (char c : raw) {
        if (table.count(w + c) != 0) {
            w += c;
            continue;
        }
        put(table[w]);
        // The table is never filled past code 3999, so every code fits in 12 bits. At that point a
        // clear code is sent at the current width, and reset brings the writer back to 9-bit
        // codes.
        if (next < 4000) {
            table[w + c] = next;
            grow();
        } else {
            put(256);
            reset();
        }
        w = std::string(1, c);
    }
    // Flushes the last match. The grow call after it keeps the width of the end-of-data code in
    // step with the table count.
    if (!w.empty()) {
        put(table[w]);
        grow();
    }
    put(257);
    // A last partial byte is padded with zero bits on the right.
    if (bit_count > 0) out += static_cast<char>(bit_buffer << (8 - bit_count));
    return out;
}

// Each byte becomes two uppercase hex digits, high nibble first. A newline follows every 32 input
// bytes (64 digits), and '>' marks the end of the data.
std::string ascii_hex(const std::string& raw) {
    static const char digits[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(raw[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
        if (i % 32 == 31) out += '\n';
    }
    return out + '>';
}

std::string ascii85(const std::string& raw) {
    std::string out;
    // Groups of four bytes, zero-padded at the end, are read big-endian and written as five
    // base-85 digits counted from '!'. A short final group of n bytes keeps only n + 1 digits, so
    // 2 trailing bytes give 3 characters.
    for (std::size_t i = 0; i < raw.size(); i += 4) {
        const std::size_t n = std::min<std::size_t>(4, raw.size() - i);
        std::uint32_t v = 0;
        for (std::size_t k = 0; k < 4; ++k) v = v << 8 | (k < n ? static_cast<unsigned char>(raw[i + k]) : 0u);
        // Only a full group of four zero bytes becomes 'z'; a short group of zeros is written out
        // as digits.
        if (n == 4 && v == 0) {
            out += 'z';
            continue;
        }
        char group[5];
        for (int k = 4; k >= 0; --k) {
            group[k] = static_cast<char>('!' + v % 85);
            v /= 85;
        }
        out.append(group, n + 1);
    }
    // "~>" ends the ASCII85 data.
    return out + "~>";
}

std::string image_object(int width, int height, const std::string& entries, const std::string& data) {
    return testing::pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                   std::to_string(height) + " " + entries,
                               data);
}

// Gives the same transform as pdf_bytes: the image scaled to its size at 600 dpi, with its origin
// at the page corner.
std::string placement(int width, int height) {
    return "q " + std::to_string(width * 72.0 / 600.0) + " 0 0 " + std::to_string(height * 72.0 / 600.0) + " 0 0 cm /Im Do Q";
}

// The image drawn `drawings` times at 600 dpi, as slices of one page one
// under the other: one image object that a reader might decode at every
// drawing.
std::string many_drawings_pdf(int width, int height, const std::string& image, int drawings) {
    // Each slice is h points tall, and drawing k sits (drawings - 1 - k) * h up the page, so
    // drawing 0 is at the top. The page is h * drawings tall. With 3 drawings and h = 100 the
    // offsets are 200, 100 and 0.
    const double w = width * 72.0 / 600.0, h = height * 72.0 / 600.0;
    std::string content;
    for (int k = 0; k < drawings; ++k) {
        content += "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 " + std::to_string((drawings - 1 - k) * h) +
                   " cm /Im Do Q\n";
    }
    return testing::pdf_file(testing::one_page_pdf(w, h * drawings, content, "/Im 5 0 R", {image}));
}

// The image drawn at 600 dpi on a page that `levels` page-tree nodes hold,
// one inside the other.
std::string nested_tree_pdf(int width, int height, const std::string& image, int levels) {
    // Object numbers follow the vector order from 1. The catalog is 1 and names node 2. Node i is
    // object 2 + i, its kid is the object after it and its parent the object before. With levels 6
    // the nodes are 2 to 7, the page is 8, its contents 9 and the image 10.
    std::vector<std::string> objects{"<< /Type /Catalog /Pages 2 0 R >>"};
    for (int i = 0; i < levels; ++i) {
        const int self = 2 + i;
        objects.push_back("<< /Type /Pages /Kids [" + std::to_string(self + 1) + " 0 R] /Count 1" +
                          (i > 0 ? " /Parent " + std::to_string(self - 1) + " 0 R" : std::string()) + " >>");
    }
    const int page = levels + 2;
    objects.push_back("<< /Type /Page /Parent " + std::to_string(page - 1) + " 0 R /MediaBox [0 0 " +
                      std::to_string(width * 72.0 / 600.0) + " " + std::to_string(height * 72.0 / 600.0) +
                      "] /Contents " + std::to_string(page + 1) + " 0 R /Resources << /XObject << /Im " +
                      std::to_string(page + 2) + " 0 R >> >> >>");
    objects.push_back(testing::pdf_stream("", placement(width, height)));
    objects.push_back(image);
    return testing::pdf_file(objects);
}

// The image drawn inside `depth` forms, each drawing the next.
std::string nested_forms_pdf(int width, int height, const std::string& image, int depth) {
    const double w = width * 72.0 / 600.0, h = height * 72.0 / 600.0;
    std::vector<std::string> more;
    // Form i is object 5 + i, and the first one is named by the page's /F 5 0 R. Each form draws
    // the next with /F Do, and the last draws the image through placement. With depth 4 the forms
    // are objects 5 to 8 and the image, pushed last, is 9.
    for (int i = 0; i < depth; ++i) {
        const int next = 6 + i;  // the next form's (or the image's) object number
        const bool last = i == depth - 1;
        more.push_back(testing::pdf_stream("/Type /XObject /Subtype /Form /BBox [0 0 " + std::to_string(w) + " " +
                                               std::to_string(h) + "] /Resources << /XObject << /" +
                                               (last ? "Im" : "F") + " " + std::to_string(next) + " 0 R >> >>",
                                           last ? placement(width, height) : "/F Do"));
    }
    more.push_back(image);
    return testing::pdf_file(testing::one_page_pdf(w, h, "/F Do", "/F 5 0 R", more));
}

void write_pdf_structure_seeds(const std::filesystem::path& dir, const std::string& prefix, int width, int height,
                               const std::string& raw) {
    // DeviceGray at 8 bits per component means one byte per pixel, the layout raw already has.
    const std::string gray = "/ColorSpace /DeviceGray /BitsPerComponent 8";
    const std::string flate = image_object(width, height, gray + " /Filter /FlateDecode", zlib_bytes(raw));
    // The same Flate image is placed six page-tree levels deep and four forms deep.
    write_seed(dir / (prefix + "-pdf-tree"), nested_tree_pdf(width, height, flate, 6));
    write_seed(dir / (prefix + "-pdf-forms"), nested_forms_pdf(width, height, flate, 4));

    // A Predictor of 10 or more tells the reader that each row carries its own PNG filter byte, so
    // the None/Sub/Up rows from png_predicted serve both 15 and 12. Predictor 2 is the TIFF
    // predictor. /Columns is the row length in samples.
    const std::string columns = " /Columns " + std::to_string(width);
    // Filter arrays are undone in order, so the data is encoded in reverse: zlib first, then
    // ASCII85 or hex. A null DecodeParms entry means that filter takes no parameters. The AHx
    // entry leaves /Colors and /BitsPerComponent at their defaults of 1 and 8.
    const struct {
        const char* name;
        std::string entries;
        std::string data;
    } filters[] = {
        {"flate-png-predictor",
         " /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors 1 /BitsPerComponent 8" + columns + " >>",
         zlib_bytes(png_predicted(width, height, raw))},
        {"flate-tiff-predictor",
         " /Filter /FlateDecode /DecodeParms << /Predictor 2 /Colors 1 /BitsPerComponent 8" + columns + " >>",
         zlib_bytes(tiff_predicted(width, height, raw))},
        {"lzw", " /Filter /LZWDecode", lzw_bytes(raw, 1)},
        {"lzw-early-change-0", " /Filter /LZWDecode /DecodeParms << /EarlyChange 0 >>", lzw_bytes(raw, 0)},
        {"lzw-png-predictor",
         " /Filter /LZWDecode /DecodeParms << /Predictor 12 /Colors 1 /BitsPerComponent 8" + columns + " >>",
         lzw_bytes(png_predicted(width, height, raw), 1)},
        {"ascii-hex", " /Filter /ASCIIHexDecode", ascii_hex(raw)},
        {"ascii85-flate", " /Filter [/ASCII85Decode /FlateDecode] /DecodeParms [null null]", ascii85(zlib_bytes(raw))},
        {"ahx-flate-predictor",
         " /Filter [/AHx /Fl] /DecodeParms [null << /Predictor 15" + columns + " >>]",
         ascii_hex(zlib_bytes(png_predicted(width, height, raw)))},
    };
    for (const auto& f : filters) {
        write_seed(dir / (prefix + "-pdf-" + f.name), pdf_bytes(width, height, gray + f.entries, f.data));
    }
}

// A JBIG2 globals stream: one extension segment (a comment), which the
// page's segments may refer to.
std::string jbig2_globals() {
    // be32 writes a 32-bit value big-endian. The comment data is 15 bytes (4 + 11), and that
    // length is the last value written before it.
    const std::string comment = std::string("\x20\x00\x00\x00", 4) + std::string("fuzz\0seed\0\0", 11);
    const auto be32 = [](std::size_t v) {
        return std::string{static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8), static_cast<char>(v)};
    };
    return be32(0) + '\x3E' + '\0' + '\0' + be32(comment.size()) + comment;
}

// An APP1 EXIF block whose first directory states only the orientation.
std::string exif_orientation(int orientation) {
    std::string tiff = std::string("II*\0\x08\0\0\0\x01\0\x12\x01\x03\0\x01\0\0\0", 18);
    // The orientation goes in as one byte followed by seven zero bytes, after the fixed directory
    // bytes.
    tiff += {static_cast<char>(orientation), '\0', '\0', '\0', '\0', '\0', '\0', '\0'};
    const std::string data = std::string("Exif\0\0", 6) + tiff;
    // The APP1 length counts its own two bytes: 6 + 18 + 8 = 32 data bytes give a length of 34.
    const std::size_t length = data.size() + 2;
    return std::string("\xFF\xE1", 2) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + data;
}

// Pages that show their image other than as its rows lie: drawn mirrored,
// turned a quarter by the page's /Rotate, and negative through /Decode.
void write_orientation_seeds(const std::filesystem::path& dir, const std::string& prefix, int width, int height,
                             const std::string& raw, const std::string& jpeg) {
    // The EXIF block goes right after the first two bytes, the start-of-image marker, so it
    // becomes the first segment.
    write_seed(dir / (prefix + "-jpeg-exif-orientation"), jpeg.substr(0, 2) + exif_orientation(6) + jpeg.substr(2), 4);
    const double w = width * 72.0 / 600.0, h = height * 72.0 / 600.0;
    const std::string image = testing::pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) +
                                                      " /Height " + std::to_string(height) +
                                                      " /ColorSpace /DeviceGray /BitsPerComponent 8",
                                                  raw);
    // The matrix [-w 0 0 h w 0] flips x and shifts it by w, so the mirrored image still fills the
    // page.
    write_seed(dir / (prefix + "-pdf-mirrored"),
               testing::pdf_file(testing::one_page_pdf(w, h, "q " + std::to_string(-w) + " 0 0 " + std::to_string(h) + " " +
                                                                 std::to_string(w) + " 0 cm /Im Do Q",
                                                       "/Im 5 0 R", {image})));
    // The page is h wide and w tall. The matrix [0 w -h 0 h 0] sends the image's x axis up the
    // page and its y axis leftwards, which turns it a quarter.
    std::vector<std::string> rotated = testing::one_page_pdf(
        h, w, "q 0 " + std::to_string(w) + " " + std::to_string(-h) + " 0 " + std::to_string(h) + " 0 cm /Im Do Q",
        "/Im 5 0 R", {image});
    // rotated[2] is taken to be the page dictionary. 12 is the length of "/Type /Page ", and its
    // trailing space keeps /Pages from matching.
    rotated[2].replace(rotated[2].find("/Type /Page "), 12, "/Type /Page /Rotate 90 ");
    write_seed(dir / (prefix + "-pdf-rotate"), testing::pdf_file(rotated), 4);
    // The stored samples are negated and /Decode [1 0] negates them back, so the page shows the
    // original picture.
    std::string inverted = raw;
    for (char& c : inverted) c = static_cast<char>(255 - static_cast<unsigned char>(c));
    write_seed(dir / (prefix + "-pdf-decode-inverted"),
               pdf_bytes(width, height, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Decode [1 0]", inverted));
    // Here the JPEG is not negated, so /Decode [1 0] makes the picture shown on the page negative.
    write_seed(dir / (prefix + "-pdf-dct-decode"),
               pdf_bytes(width, height, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode /Decode [1 0]", jpeg));
}

}  // namespace

void write_format_seeds(const std::filesystem::path& dir, const std::string& prefix, int width, int height,
                        const std::vector<std::uint8_t>& pixels) {
    // The JPEG is made once and reused by the plain, windowed, PDF DCT, EXIF and ASCII85 seeds.
    const std::string jpeg = jpeg_bytes(width, height, pixels, false);
    write_seed(dir / (prefix + "-jpeg"), jpeg);
    write_seed(dir / (prefix + "-jpeg-windows"), jpeg, 4);
    write_seed(dir / (prefix + "-jpeg-progressive"), jpeg_bytes(width, height, pixels, true));
    std::string g4;
    // g4 receives the raw Group 4 strip, used by the CCITT, JBIG2 and Flate-over-CCITT pages. The
    // second call writes the same TIFF again for the windowed seed.
    write_seed(dir / (prefix + "-g4-tiff"), g4_tiff_bytes(dir / "tmp-g4.tif", width, height, pixels, g4));
    write_seed(dir / (prefix + "-g4-tiff-windows"), g4_tiff_bytes(dir / "tmp-g4.tif", width, height, pixels, g4), 4);
    const std::string raw(pixels.begin(), pixels.end());
    write_seed(dir / (prefix + "-pdf-raw"), pdf_bytes(width, height, "/ColorSpace /DeviceGray /BitsPerComponent 8", raw));
    write_seed(dir / (prefix + "-pdf-dct"),
               pdf_bytes(width, height, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode", jpeg));
    // /K -1 selects Group 4 coding, and /BlackIs1 true matches the strip, whose 1 bits are the
    // dark pixels.
    write_seed(dir / (prefix + "-pdf-ccitt"),
               pdf_bytes(width, height,
                         "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 "
                         "/Columns " + std::to_string(width) + " /Rows " + std::to_string(height) + " /BlackIs1 true >>",
                         g4));
    // The JBIG2 page data is built from the same G4 strip. For the drawings seed below, 24000 /
    // height picks the count: a height of 1000 gives 24, cut to 20; 3000 gives 8; 20000 gives 1,
    // raised to 2.
    write_seed(dir / (prefix + "-pdf-jbig2"),
               pdf_bytes(width, height, "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                         testing::jbig2_mmr_page(static_cast<unsigned>(width), static_cast<unsigned>(height), g4)));
    // As many drawings as the largest page holds, at most 20.
    write_seed(dir / (prefix + "-pdf-jbig2-drawings"),
               many_drawings_pdf(width, height,
                                 image_object(width, height,
                                              "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                                              testing::jbig2_mmr_page(static_cast<unsigned>(width),
                                                                      static_cast<unsigned>(height), g4)),
                                 std::max(2, std::min(20, 24000 / std::max(height, 1)))));
    {
        // The globals stream is the second extra object, number 6, which /JBIG2Globals 6 0 R
        // names.
        const double w = width * 72.0 / 600.0, h = height * 72.0 / 600.0;
        write_seed(dir / (prefix + "-pdf-jbig2-globals"),
                   testing::pdf_file(testing::one_page_pdf(
                       w, h, placement(width, height), "/Im 5 0 R",
                       {image_object(width, height,
                                     "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode "
                                     "/DecodeParms << /JBIG2Globals 6 0 R >>",
                                     testing::jbig2_mmr_page(static_cast<unsigned>(width), static_cast<unsigned>(height), g4)),
                        testing::pdf_stream("", jbig2_globals())})));
    }
    // Flate wraps the G4 strip and is undone first, which is why the CCITT parameters sit second
    // in the array.
    write_seed(dir / (prefix + "-pdf-flate-ccitt"),
               pdf_bytes(width, height,
                         "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter [/FlateDecode /CCITTFaxDecode] "
                         "/DecodeParms [null << /K -1 /Columns " + std::to_string(width) + " /Rows " +
                             std::to_string(height) + " /BlackIs1 true /EncodedByteAlign false >>]",
                         zlib_bytes(g4)));
    // /A85 and /DCT are the short filter names, and the JPEG is ASCII85-encoded to match them.
    write_seed(dir / (prefix + "-pdf-dct-a85"),
               pdf_bytes(width, height, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter [/A85 /DCT]", ascii85(jpeg)));
    write_pdf_structure_seeds(dir, prefix, width, height, raw);
    write_orientation_seeds(dir, prefix, width, height, raw, jpeg);
}

}  // namespace tovelandrix::fuzz
