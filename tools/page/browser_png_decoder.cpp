// The page's PNG decoder: the header is read here from the file's chunks,
// as the command's decoder reads it (size, bilevel, the stated resolution
// checked the same way); the rows come decoded by the browser, which the
// page hands over as gray rows (each pixel its lightest channel, as the
// command converts colour). Only what the browser decodes to the command's
// very pixels is accepted: 8-bit or smaller samples with no transparency.
// Every other format gets one line naming the command, which reads it.
#include <emscripten.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "image_decoder.h"

// The gray rows the browser decoded for the file at path: copies row y
// (width bytes) to out; returns 0 when the page holds no rows of that size
// for that file.
EM_JS(int, page_gray_row, (const char* path, int width, int height, int y, std::uint8_t* out), {
    return Module.grayRow(UTF8ToString(path), width, height, y, out);
});

namespace tovelandrix::host::detail {
namespace {

std::uint32_t big_endian32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

[[noreturn]] void use_the_command(const std::string& path, const std::string& what) {
    fail(path, what + ": the page cannot decode it to the command's pixels; analyse it with the timing-adjust "
                      "command");
}

}  // namespace

void decode_png(const scan_file& file, const image_load_options& options, decode_target& target) {
    const std::string& path = file->path();
    image_header header;
    std::uint64_t at = 8;
    bool have_header = false;
    int depth = 0;
    int colour_type = 0;
    std::uint8_t chunk[8];
    // The chunks before the image data: IHDR, pHYs, and any transparency.
    for (;;) {
        if (at + 12 > file->size()) fail(path, "not a PNG file (truncated before its image data)");
        file->read(at, 8, chunk);
        const std::uint32_t length = big_endian32(chunk);
        const std::string type(reinterpret_cast<const char*>(chunk + 4), 4);
        if (length > 0x7fffffffu || at + 12 + length > file->size()) fail(path, "not a PNG file (bad chunk length)");
        if (type == "IHDR") {
            if (length != 13) fail(path, "not a PNG file (bad IHDR chunk)");
            std::uint8_t ihdr[13];
            file->read(at + 8, 13, ihdr);
            const std::uint32_t width = big_endian32(ihdr);
            const std::uint32_t height = big_endian32(ihdr + 4);
            check_dimensions(path, width, height);
            header.width = static_cast<int>(width);
            header.height = static_cast<int>(height);
            depth = ihdr[8];
            colour_type = ihdr[9];
            have_header = true;
        } else if (type == "pHYs" && length == 9) {
            std::uint8_t phys[9];
            file->read(at + 8, 9, phys);
            if (phys[8] == 1) {  // per metre
                header.stated_dpi =
                    check_resolution(path, big_endian32(phys) * 0.0254, big_endian32(phys + 4) * 0.0254, options);
            }
        } else if (type == "tRNS") {
            use_the_command(path, "a PNG with transparency");
        } else if (type == "IDAT" || type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (!have_header) fail(path, "not a PNG file (no IHDR chunk)");
    if (depth > 8) use_the_command(path, "a 16-bit PNG");
    if (colour_type == 4 || colour_type == 6) use_the_command(path, "a PNG with an alpha channel");
    header.bilevel = colour_type == 0 && depth == 1;

    row_sink* sink = target.start(header);
    if (sink == nullptr) return;
    const std::string& name = file->path();
    for (int y = 0; y < header.height; ++y) {
        std::uint8_t* row = sink->row(y);
        if (page_gray_row(name.c_str(), header.width, header.height, y, row) == 0) {
            fail(path, "the browser did not decode this PNG to its stated size");
        }
        sink->row_done(y);
    }
}

void decode_tiff(const scan_file& file, const image_load_options&, decode_target&) {
    use_the_command(file->path(), "a TIFF file");
}

void decode_jpeg(const scan_file& file, const image_load_options&, decode_target&) {
    use_the_command(file->path(), "a JPEG file");
}

void decode_pdf_scan(const scan_file& file, const image_load_options&, decode_target&) {
    use_the_command(file->path(), "a PDF file");
}

}  // namespace tovelandrix::host::detail
