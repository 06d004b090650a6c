/*
 * Decodes a JPEG file to gray rows and discards them, reporting only whether libjpeg read it to
 * the end. decode_jpeg_rows opens the file into a decoder record, and decode() drives libjpeg
 * through header, start, every scanline and finish. Any libjpeg error goes to on_error, which
 * longjmps back to the setjmp at the top of decode() so that it returns false. The record's
 * destructor then releases libjpeg and the file on every path.
 */
#include "jpeg_floor.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

namespace tovelandrix::bench {
namespace {

// Everything with a destructor lives outside decode(), so libjpeg's longjmp
// (through on_error) skips none.
struct decoder {
    std::FILE* file = nullptr;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    // Set only after jpeg_create_decompress has run, so the destructor never destroys a
    // decompressor that was not created.
    bool created = false;
    std::vector<JSAMPLE> row;
    ~decoder() {
        if (created) jpeg_destroy_decompress(&cinfo);
        if (file != nullptr) std::fclose(file);
    }
};

extern "C" void on_error(j_common_ptr cinfo) { std::longjmp(static_cast<decoder*>(cinfo->client_data)->jump, 1); }

bool decode(decoder& d) {
    if (setjmp(d.jump)) return false;
    d.cinfo.err = jpeg_std_error(&d.errors);
    d.errors.error_exit = on_error;
    jpeg_create_decompress(&d.cinfo);
    d.created = true;
    d.cinfo.client_data = &d;
    jpeg_stdio_src(&d.cinfo, d.file);
    jpeg_read_header(&d.cinfo, TRUE);
    // Asking for grayscale output gives one component per pixel, so the row buffer sized from
    // output_width holds a whole row.
    d.cinfo.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&d.cinfo);
    d.row.resize(d.cinfo.output_width);
    JSAMPROW row = d.row.data();
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        if (jpeg_read_scanlines(&d.cinfo, &row, 1) != 1) return false;
    }
    jpeg_finish_decompress(&d.cinfo);
    return true;
}

}  // namespace

bool decode_jpeg_rows(const std::string& path, std::string* error) {
    decoder d;
    d.file = std::fopen(path.c_str(), "rb");
    if (d.file == nullptr) {
        *error = path + ": cannot open";
        return false;
    }
    if (!decode(d)) {
        *error = path + ": cannot decode as JPEG";
        return false;
    }
    return true;
}

}  // namespace tovelandrix::bench
