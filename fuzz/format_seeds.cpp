#include "format_seeds.h"

#include <cstdio>
#include <jpeglib.h>
#include <tiffio.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "pdf_builder.h"

namespace tovelandrix::fuzz {
namespace {

// Option byte 0: the stated resolution is checked; 4: and only a few
// windows are kept.
void write_seed(const std::filesystem::path& file, const std::string& bytes, char option = '\0') {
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
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    cinfo.density_unit = 1;
    cinfo.X_density = 600;
    cinfo.Y_density = 600;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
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
    TIFF* tif = TIFFOpen(tmp.c_str(), "w");
    if (tif == nullptr) throw std::runtime_error("cannot write " + tmp.string());
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_CCITTFAX4);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, height);
    TIFFSetField(tif, TIFFTAG_XRESOLUTION, 600.0f);
    TIFFSetField(tif, TIFFTAG_YRESOLUTION, 600.0f);
    TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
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
    strip.resize(static_cast<std::size_t>(TIFFRawStripSize64(tif, 0)));
    TIFFReadRawStrip(tif, 0, strip.data(), static_cast<tmsize_t>(strip.size()));
    TIFFClose(tif);
    std::string bytes = read_all(tmp);
    std::filesystem::remove(tmp);
    return bytes;
}

// A one-page PDF drawing the image at 600 dpi.
std::string pdf_bytes(int width, int height, const std::string& image_entries, const std::string& data) {
    const double w = width * 72.0 / 600.0, h = height * 72.0 / 600.0;
    const std::string cm = "q " + std::to_string(w) + " 0 0 " + std::to_string(h) + " 0 0 cm /Im Do Q";
    return testing::pdf_file(testing::one_page_pdf(
        w, h, cm, "/Im 5 0 R",
        {testing::pdf_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                                 std::to_string(height) + " " + image_entries,
                             data)}));
}

}  // namespace

void write_format_seeds(const std::filesystem::path& dir, const std::string& prefix, int width, int height,
                        const std::vector<std::uint8_t>& pixels) {
    const std::string jpeg = jpeg_bytes(width, height, pixels, false);
    write_seed(dir / (prefix + "-jpeg"), jpeg);
    write_seed(dir / (prefix + "-jpeg-windows"), jpeg, 4);
    write_seed(dir / (prefix + "-jpeg-progressive"), jpeg_bytes(width, height, pixels, true));
    std::string g4;
    write_seed(dir / (prefix + "-g4-tiff"), g4_tiff_bytes(dir / "tmp-g4.tif", width, height, pixels, g4));
    write_seed(dir / (prefix + "-g4-tiff-windows"), g4_tiff_bytes(dir / "tmp-g4.tif", width, height, pixels, g4), 4);
    const std::string raw(pixels.begin(), pixels.end());
    write_seed(dir / (prefix + "-pdf-raw"), pdf_bytes(width, height, "/ColorSpace /DeviceGray /BitsPerComponent 8", raw));
    write_seed(dir / (prefix + "-pdf-dct"),
               pdf_bytes(width, height, "/ColorSpace /DeviceGray /BitsPerComponent 8 /Filter /DCTDecode", jpeg));
    write_seed(dir / (prefix + "-pdf-ccitt"),
               pdf_bytes(width, height,
                         "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /CCITTFaxDecode /DecodeParms << /K -1 "
                         "/Columns " + std::to_string(width) + " /Rows " + std::to_string(height) + " /BlackIs1 true >>",
                         g4));
    write_seed(dir / (prefix + "-pdf-jbig2"),
               pdf_bytes(width, height, "/ColorSpace /DeviceGray /BitsPerComponent 1 /Filter /JBIG2Decode",
                         testing::jbig2_mmr_page(static_cast<unsigned>(width), static_cast<unsigned>(height), g4)));
}

}  // namespace tovelandrix::fuzz
