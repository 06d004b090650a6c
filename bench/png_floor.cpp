/*
 * Decodes a PNG file row by row into one reused buffer and discards the rows, reporting only
 * whether libpng read it through. decode_png_rows opens the file and creates libpng's read and
 * info structures in a decoder record. decode() arms png_jmpbuf so that any libpng error returns
 * false there. The record's destructor frees whatever was created and closes the file on every
 * path.
 */
#include "png_floor.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace tovelandrix::bench {
namespace {

// Everything with a destructor lives outside decode(), so libpng's longjmp
// skips none.
struct decoder {
    std::FILE* file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> row;
    ~decoder() {
        if (png != nullptr) png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
        if (file != nullptr) std::fclose(file);
    }
};

bool decode(decoder& d) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_init_io(d.png, d.file);
    png_read_info(d.png, d.info);
    // An interlaced image must be read once per pass, each pass over every row; a non-interlaced
    // image reports one pass.
    const int passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    d.row.resize(png_get_rowbytes(d.png, d.info));
    const png_uint_32 height = png_get_image_height(d.png, d.info);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(d.png, d.row.data(), nullptr);
    png_read_end(d.png, nullptr);
    return true;
}

}  // namespace

bool decode_png_rows(const std::string& path, std::string* error) {
    decoder d;
    d.file = std::fopen(path.c_str(), "rb");
    if (d.file == nullptr) {
        *error = path + ": cannot open";
        return false;
    }
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    d.info = d.png != nullptr ? png_create_info_struct(d.png) : nullptr;
    if (d.info == nullptr || !decode(d)) {
        *error = path + ": cannot decode as PNG";
        return false;
    }
    return true;
}

}  // namespace tovelandrix::bench
