// CCITT fax data (as a PDF's CCITTFaxDecode filter holds it) decoded by
// libtiff's own fax codec: the data is wrapped in a TIFF of one strip held in
// memory, and read back through TIFFClientOpen.
#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "image_decoder.h"

namespace tovelandrix::host::detail {
namespace {

// The in-memory file the libtiff callbacks work on: the TIFF bytes, a read cursor, and the first
// error and first warning libtiff reports.
struct memory_tiff {
    std::string bytes;
    toff_t at = 0;
    char first_error[256] = {};
    char first_warning[256] = {};
};

// Writes only while the buffer is empty, so the first message survives and later ones are dropped.
// vsnprintf cuts a long message to 255 characters.
void keep_first(char (&into)[256], const char* format, va_list args) {
    if (into[0] == '\0') std::vsnprintf(into, sizeof into, format, args);
}

// Handed to libtiff with the memory_tiff as user data, so messages land in this decoding's own
// buffers.
extern "C" int on_fax_error(TIFF*, void* user_data, const char*, const char* format, va_list args) {
    keep_first(static_cast<memory_tiff*>(user_data)->first_error, format, args);
    return 1;
}

extern "C" int on_fax_warning(TIFF*, void* user_data, const char*, const char* format, va_list args) {
    keep_first(static_cast<memory_tiff*>(user_data)->first_warning, format, args);
    return 1;
}

// Clamps the read to the bytes left and returns 0 at or past the end, which is how a seek beyond
// the data shows up.
extern "C" tmsize_t fax_memory_read(thandle_t handle, void* buffer, tmsize_t size) {
    auto* file = static_cast<memory_tiff*>(handle);
    if (size < 0 || file->at >= file->bytes.size()) return 0;
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(size), file->bytes.size() - file->at);
    std::memcpy(buffer, file->bytes.data() + file->at, n);
    file->at += n;
    return static_cast<tmsize_t>(n);
}

// The file is opened read-only, so a write reports nothing written.
extern "C" tmsize_t fax_memory_write(thandle_t, void*, tmsize_t) { return 0; }

// Any whence other than SEEK_CUR or SEEK_END counts from the start. The cursor is not bounded
// here; fax_memory_read handles an offset past the end.
extern "C" toff_t fax_memory_seek(thandle_t handle, toff_t offset, int whence) {
    auto* file = static_cast<memory_tiff*>(handle);
    toff_t base = 0;
    if (whence == SEEK_CUR) base = file->at;
    if (whence == SEEK_END) base = file->bytes.size();
    file->at = base + offset;
    return file->at;
}

extern "C" int fax_memory_close(thandle_t) { return 0; }
extern "C" toff_t fax_memory_size(thandle_t handle) { return static_cast<memory_tiff*>(handle)->bytes.size(); }
// Reports no mapping, so libtiff reads through fax_memory_read; the "m" in the open mode also asks
// it not to map.
extern "C" int fax_memory_map(thandle_t, void**, toff_t*) { return 0; }
extern "C" void fax_memory_unmap(thandle_t, void*, toff_t) {}

// Little-endian, matching the "II" byte order the header declares.
void put16(std::string& out, std::uint32_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// A little-endian TIFF of one min-is-white strip holding the fax data.
std::string wrap_in_tiff(const std::uint8_t* data, std::size_t size, const fax_params& p) {
    // A negative k means Group 4, k = 0 pure one-dimensional Group 3, and k > 0 mixed Group 3.
    const bool group4 = p.k < 0;
    std::string out("II*\0", 4);
    const std::uint16_t entries = 10;
    // 8-byte header, 2-byte entry count, ten 12-byte entries and the 4-byte next-IFD offset: the
    // strip starts at byte 134.
    const std::uint32_t data_at = 8 + 2 + entries * 12 + 4;
    put32(out, 8);
    put16(out, entries);
    // Every entry has count 1. A SHORT (type 3) value is left-justified in the 4-byte field and
    // padded with zeros, while a LONG fills the field.
    const auto entry = [&out](std::uint16_t tag, std::uint16_t type, std::uint32_t value) {
        put16(out, tag);
        put16(out, type);
        put32(out, 1);
        if (type == 3) {
            put16(out, value);
            put16(out, 0);
        } else {
            put32(out, value);
        }
    };
    std::uint32_t options = 0;
    if (!group4 && p.k > 0) options |= GROUP3OPT_2DENCODING;
    if (!group4 && p.encoded_byte_align) options |= GROUP3OPT_FILLBITS;
    // The entries are written in ascending tag order, 256 up to 292 or 293, as TIFF directories
    // require.
    entry(TIFFTAG_IMAGEWIDTH, 4, p.columns);
    entry(TIFFTAG_IMAGELENGTH, 4, p.rows);
    entry(TIFFTAG_BITSPERSAMPLE, 3, 1);
    entry(TIFFTAG_COMPRESSION, 3, group4 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3);
    entry(TIFFTAG_PHOTOMETRIC, 3, PHOTOMETRIC_MINISWHITE);
    entry(TIFFTAG_STRIPOFFSETS, 4, data_at);
    entry(TIFFTAG_SAMPLESPERPIXEL, 3, 1);
    entry(TIFFTAG_ROWSPERSTRIP, 4, p.rows);
    entry(TIFFTAG_STRIPBYTECOUNTS, 4, static_cast<std::uint32_t>(size));
    entry(group4 ? TIFFTAG_GROUP4OPTIONS : TIFFTAG_GROUP3OPTIONS, 4, options);
    // A zero next-IFD offset makes this the only image.
    put32(out, 0);
    out.append(reinterpret_cast<const char*>(data), size);
    return out;
}

}  // namespace

std::vector<std::uint8_t> decode_fax(const std::string& path, const std::uint8_t* data, std::size_t size,
                                     const fax_params& p, const std::string& data_name) {
    // The dimensions are checked before the row buffer is sized from them.
    check_dimensions(path, p.columns, p.rows);
    // The strip byte count is a 32-bit TIFF field, so larger data is refused before it could be
    // cut short.
    if (size > 0xFFFFFFF0u) fail(path, data_name + " of " + std::to_string(size) + " bytes is too large");
    if (p.k < 0 && p.encoded_byte_align) fail(path, "byte-aligned CCITT Group 4 data is not supported");

    memory_tiff file;
    file.bytes = wrap_in_tiff(data, size, p);
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) fail(path, "cannot set up the CCITT fax decoder");
    // Errors and warnings are routed into this file's buffers instead of libtiff's global
    // handlers, which gives fail() a concrete reason.
    TIFFOpenOptionsSetErrorHandlerExtR(options, on_fax_error, &file);
    TIFFOpenOptionsSetWarningHandlerExtR(options, on_fax_warning, &file);
    TIFF* tif = TIFFClientOpenExt("CCITT fax data", "rm", &file, fax_memory_read, fax_memory_write, fax_memory_seek, fax_memory_close,
                                  fax_memory_size, fax_memory_map, fax_memory_unmap, options);
    // The options are only needed while opening, so they are freed at once.
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) fail(path, "cannot decode the " + data_name + ": " + file.first_error);

    // One bit a pixel, each row padded to whole bytes: 1700 columns take 213 bytes.
    const std::size_t row_bytes = (static_cast<std::size_t>(p.columns) + 7) / 8;
    std::vector<std::uint8_t> rows(row_bytes * static_cast<std::size_t>(p.rows));
    // For Group 3 data without end-of-line codes, the decoder is told to expect none. Group 4 has
    // no such codes.
    if (!p.end_of_line && p.k >= 0) TIFFSetField(tif, TIFFTAG_FAXMODE, FAXMODE_NOEOL);
    const tmsize_t want = static_cast<tmsize_t>(rows.size());
    // The whole image is read as one strip into the pre-sized buffer.
    const tmsize_t got = TIFFReadEncodedStrip(tif, 0, rows.data(), want);
    TIFFClose(tif);
    // A short read and any message both count as failure, since even a warning from the fax codec
    // can mean damaged rows. The reason given prefers the error, then the warning, then the
    // shortfall.
    if (got != want || file.first_error[0] != '\0' || file.first_warning[0] != '\0') {
        const std::string why = file.first_error[0] != '\0'     ? file.first_error
                                : file.first_warning[0] != '\0' ? file.first_warning
                                                                : "it decodes to fewer rows than the image has";
        fail(path, "corrupt or truncated " + data_name + ": " + why);
    }
    return rows;
}

}  // namespace tovelandrix::host::detail
