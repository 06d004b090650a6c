/*
 * Encodes one or more gray, RGB or bilevel pages as PNG, TIFF, JPEG, PGM or PDF into an
 * output_file. The public write_image and write_pages overloads check the encoding and the pixels.
 * They wrap each page as gray_rows (size, a row callback and an opaque image pointer) and pass
 * them to write_row_pages. That function thresholds the pages to bilevel when asked and dispatches
 * to the writer for the format. Each writer takes the output's file descriptor and reports
 * problems through out.fail, and the path overloads commit after writing.
 */
#include "image_writer.h"

#include <tiffio.h>
#include <unistd.h>
// libjpeg's header needs FILE and size_t first.
#include <cstdio>
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include "output_file.h"
#include "chart_params.h"
#include "pdf_page_writer.h"
#include "png_writer.h"

namespace tovelandrix::host {
namespace {

// Keeps only the first libtiff error, as "module: text", in the string passed as user data. The
// vsnprintf buffer caps the text at 255 characters.
int tiff_error_handler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    auto* message = static_cast<std::string*>(user);
    char buffer[256];
    std::vsnprintf(buffer, sizeof buffer, fmt, ap);
    if (message->empty()) *message = std::string(module != nullptr ? module : "libtiff") + ": " + buffer;
    return 1;
}

// Warnings are swallowed so they never reach stderr.
int tiff_warning_handler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// One page of a TIFF: 8-bit gray or RGB rows, or packed 1-bit rows (a set
// bit white) written min-is-white with CCITT Group 4; dpi 0 states no
// resolution.
struct tiff_page {
    gray_rows rows;
    bool bilevel;
    int dpi = 600;
};

bool write_tiff_page(TIFF* tif, const tiff_page& page, int page_number, int pages) {
    const gray_rows& rows = page.rows;
    const bool rgb = !page.bilevel && rows.channels == 3;
    // Bilevel rows pack eight pixels per byte, rounded up: width 6600 gives 825 bytes, and width
    // 7015 gives 877.
    const std::size_t row_bytes = page.bilevel ? (static_cast<std::size_t>(rows.width) + 7) / 8
                                               : static_cast<std::size_t>(rows.width) * (rgb ? 3 : 1);
    const int photometric = page.bilevel ? PHOTOMETRIC_MINISWHITE : (rgb ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<uint32_t>(rows.width)) &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<uint32_t>(rows.height)) &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, page.bilevel ? 1 : 8) &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, rgb ? 3 : 1) &&
              TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, photometric) &&
              TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, page.bilevel ? COMPRESSION_CCITTFAX4 : COMPRESSION_NONE);
    if (ok && page.dpi > 0) {
        ok = TIFFSetField(tif, TIFFTAG_XRESOLUTION, static_cast<double>(page.dpi)) &&
             TIFFSetField(tif, TIFFTAG_YRESOLUTION, static_cast<double>(page.dpi)) &&
             TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
    }
    if (ok && page.bilevel) {
        // Group 4 codes the page as one strip.
        ok = TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<uint32_t>(rows.height));
    } else if (ok) {
        ok = TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
    }
    // Page tags are written only for files with more than one page; page_number counts from zero
    // and pages is the total.
    if (ok && pages > 1) {
        ok = TIFFSetField(tif, TIFFTAG_SUBFILETYPE, FILETYPE_PAGE) &&
             TIFFSetField(tif, TIFFTAG_PAGENUMBER, static_cast<uint16_t>(page_number), static_cast<uint16_t>(pages));
    }
    std::vector<std::uint8_t> line(row_bytes);
    for (int y = 0; ok && y < rows.height; ++y) {
        // Each row is copied into a scratch buffer, so bilevel rows can be inverted without
        // touching the source.
        std::memcpy(line.data(), rows.row(rows.image, y), line.size());
        // Min-is-white: a set bit is black.
        if (page.bilevel) {
            for (std::uint8_t& b : line) b = static_cast<std::uint8_t>(~b);
        }
        ok = TIFFWriteScanline(tif, line.data(), static_cast<uint32_t>(y), 0) == 1;
    }
    // Each page closes its own directory, and the next page starts a new one.
    return ok && TIFFWriteDirectory(tif) == 1;
}

void write_tiff(const std::vector<tiff_page>& pages, output_file& out) {
    std::string message;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    // The handler writes into message, so a failure can give libtiff's own reason.
    TIFFOpenOptionsSetErrorHandlerExtR(options, tiff_error_handler, &message);
    TIFFOpenOptionsSetWarningHandlerExtR(options, tiff_warning_handler, nullptr);
    // The descriptor passes from out to libtiff here.
    const int fd = out.take_fd();
    TIFF* tif = TIFFFdOpenExt(fd, out.temp_path().c_str(), "w", options);
    TIFFOpenOptionsFree(options);
    if (tif == nullptr) {
        ::close(fd);
        out.fail(message.empty() ? "libtiff could not open the file" : message);
    }
    bool ok = true;
    const int count = static_cast<int>(pages.size());
    for (int i = 0; ok && i < count; ++i) ok = write_tiff_page(tif, pages[static_cast<std::size_t>(i)], i, count);
    TIFFClose(tif);  // closes fd
    if (!ok) out.fail(message.empty() ? "libtiff write error" : message);
}

void write_pdf(const std::vector<pdf_page_image>& pages, output_file& out) {
    try {
        // write_pdf_scan reports problems as runtime_error, and its text becomes the output's
        // failure message.
        write_pdf_scan(pages, out.take_fd());
    } catch (const std::runtime_error& e) {
        out.fail(e.what());
    }
}

// The error manager must be the first member so that cinfo->err can be cast back to the whole
// struct.
struct jpeg_failure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

// Replaces libjpeg's default error_exit, which would end the process. It formats the message into
// the buffer, then jumps back to the setjmp in write_jpeg_rows.
void jpeg_error_to_buffer(j_common_ptr cinfo) {
    auto* failure = reinterpret_cast<jpeg_failure*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, failure->message);
    std::longjmp(failure->jump, 1);
}

// Plain C-style body: nothing with a destructor lives across setjmp.
bool write_jpeg_rows(std::FILE* fp, const gray_rows& rows, int quality, int dpi, jpeg_failure* failure) {
    jpeg_compress_struct cinfo;
    cinfo.err = jpeg_std_error(&failure->manager);
    failure->manager.error_exit = jpeg_error_to_buffer;
    // After a libjpeg error, control returns here with 1; the compressor is destroyed and the call
    // returns false.
    if (setjmp(failure->jump)) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, fp);
    cinfo.image_width = static_cast<JDIMENSION>(rows.width);
    cinfo.image_height = static_cast<JDIMENSION>(rows.height);
    // Any channel count other than 3 is written as gray.
    cinfo.input_components = rows.channels == 3 ? 3 : 1;
    cinfo.in_color_space = rows.channels == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    // TRUE keeps the quantization tables baseline-compatible.
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.write_JFIF_header = TRUE;
    if (dpi > 0) {
        cinfo.density_unit = 1;  // dots per inch
        cinfo.X_density = static_cast<UINT16>(dpi);
        cinfo.Y_density = static_cast<UINT16>(dpi);
    } else {
        cinfo.density_unit = 0;  // square pixels, no resolution
        cinfo.X_density = 1;
        cinfo.Y_density = 1;
    }
    jpeg_start_compress(&cinfo, TRUE);
    for (int y = 0; y < rows.height; ++y) {
        // libjpeg's row pointer is non-const, but the rows are only read.
        JSAMPROW row = const_cast<JSAMPROW>(rows.row(rows.image, y));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

void write_jpeg(const gray_rows& rows, output_file& out, int quality, int dpi) {
    // fdopen takes over the descriptor, so the fclose below closes it.
    std::FILE* fp = ::fdopen(out.take_fd(), "wb");
    if (fp == nullptr) out.fail(std::strerror(errno));
    jpeg_failure failure{};
    const bool ok = write_jpeg_rows(fp, rows, quality, dpi, &failure);
    // Stream errors are read before fclose, which also flushes. A libjpeg failure is reported
    // first, with its own message, then any I/O or close failure as "write error".
    const bool io_error = std::ferror(fp) != 0;
    const bool closed = std::fclose(fp) == 0;
    if (!ok) out.fail(failure.message);
    if (io_error || !closed) out.fail("write error");
}

void write_pgm(const gray_rows& rows, output_file& out, int dpi) {
    std::FILE* fp = ::fdopen(out.take_fd(), "wb");
    if (fp == nullptr) out.fail(std::strerror(errno));
    if (dpi > 0) {
        // Binary PGM (P5). The resolution goes in a comment line because the header has no field
        // for it.
        std::fprintf(fp, "P5\n# %d dpi\n%d %d\n255\n", dpi, rows.width, rows.height);
    } else {
        std::fprintf(fp, "P5\n%d %d\n255\n", rows.width, rows.height);
    }
    for (int y = 0; y < rows.height; ++y) {
        std::fwrite(rows.row(rows.image, y), 1, static_cast<std::size_t>(rows.width), fp);
    }
    const bool io_error = std::ferror(fp) != 0;
    const bool closed = std::fclose(fp) == 0;
    if (io_error || !closed) out.fail("write error");
}

gray_rows rows_of(const bilevel_image& image) {
    // The returned rows view image without owning it, so the image must outlive them.
    return gray_rows{image.width, image.height,
                     [](const void* img, int y) { return static_cast<const bilevel_image*>(img)->row(y); }, &image};
}

const char* name_of(image_format format) {
    switch (format) {
        case image_format::png:
            return "PNG";
        case image_format::tiff:
            return "TIFF";
        case image_format::pgm:
            return "PGM";
        case image_format::jpeg:
            return "JPEG";
        case image_format::pdf:
            return "PDF";
    }
    return "image";
}

std::string lower(std::string s) {
    // Casting to unsigned char first keeps tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

gray_rows rows_of(const raster& image) {
    // Channels are copied from the raster so that RGB rasters pass the channel check.
    gray_rows rows{image.width, image.height,
                   [](const void* img, int y) { return static_cast<const raster*>(img)->row(y); }, &image};
    rows.channels = image.channels;
    return rows;
}

// Writes the pages, each given by its rows, with the encoding.
void write_row_pages(const std::vector<gray_rows>& pages, output_file& out, const image_encoding& encoding) {
    // Every path that reaches a writer thus sees a valid encoding, at least one page, a page count
    // the format can hold, non-empty pages and channels that match.
    check_encoding(encoding);
    if (pages.empty()) out.fail("no image to write");
    if (pages.size() > 1 && !holds_pages(encoding.format)) {
        out.fail(std::string("a ") + name_of(encoding.format) + " file holds one page");
    }
    for (const gray_rows& page : pages) {
        if (page.width <= 0 || page.height <= 0) out.fail("the image is empty");
        if (page.channels != encoding.channels) {
            out.fail(page.channels == 3 ? "the image is RGB, the encoding gray"
                                        : "the image is gray, the encoding RGB");
        }
    }
    const bool bilevel = encoding.bilevel != bilevel_mode::none;
    // The resolution stated, 0 for none; PNG states pixels per metre.
    const int dpi = encoding.states_resolution ? encoding.dpi : 0;
    // Converts per inch to per metre: 600 dpi / 0.0254 gives 23622 px/m after rounding, and no
    // stated resolution gives 0.
    const auto png_px_per_metre = static_cast<unsigned int>(std::lround(dpi / 0.0254));
    std::vector<bilevel_image> bits;
    // Each page is thresholded once, up front. bits keeps the bilevel images alive while the
    // writers read rows from them.
    if (bilevel) {
        for (const gray_rows& r : pages) {
            bits.push_back(make_bilevel(
                r.width, r.height, [&r](int y) { return r.row(r.image, y); }, encoding.toner, encoding.paper,
                encoding.bilevel));
        }
    }
    switch (encoding.format) {
        case image_format::png:
            if (bilevel) {
                // PNG, JPEG and PGM write pages[0] only, since more than one page was refused
                // above for them.
                write_png(rows_of(bits[0]), out, png_px_per_metre, 1);
            } else {
                write_png(pages[0], out, png_px_per_metre);
            }
            break;
        case image_format::jpeg:
            write_jpeg(pages[0], out, encoding.jpeg_quality, dpi);
            break;
        case image_format::pgm:
            write_pgm(pages[0], out, dpi);
            break;
        case image_format::tiff: {
            std::vector<tiff_page> tiff;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                tiff.push_back(bilevel ? tiff_page{rows_of(bits[i]), true, dpi} : tiff_page{pages[i], false, dpi});
            }
            write_tiff(tiff, out);
            break;
        }
        case image_format::pdf: {
            std::vector<pdf_page_image> pdf;
            for (std::size_t i = 0; i < pages.size(); ++i) {
                pdf_page_image p;
                if (bilevel) {
                    const bilevel_image& b = bits[i];
                    // The row lambdas capture b and g by reference, and bits and pages outlive
                    // write_pdf.
                    p = pdf_page_image{b.width, b.height, 1, b.stride, [&b](int y) { return b.row(y); }};
                } else {
                    const gray_rows& g = pages[i];
                    p = pdf_page_image{g.width, g.height, 8,
                                       static_cast<std::size_t>(g.width) * static_cast<std::size_t>(g.channels),
                                       [&g](int y) { return g.row(g.image, y); }};
                    p.components = g.channels;
                }
                // The PDF page always gets encoding.dpi, because check_encoding refuses a PDF that
                // states no resolution.
                p.dpi = encoding.dpi;
                pdf.push_back(std::move(p));
            }
            write_pdf(pdf, out);
            break;
        }
    }
}

}  // namespace

// The match ignores case, and tif and jpg are accepted alongside tiff and jpeg.
image_format image_format_from_name(const std::string& name) {
    const std::string n = lower(name);
    if (n == "png") return image_format::png;
    if (n == "tiff" || n == "tif") return image_format::tiff;
    if (n == "pgm") return image_format::pgm;
    if (n == "jpeg" || n == "jpg") return image_format::jpeg;
    if (n == "pdf") return image_format::pdf;
    throw invalid_chart_error("unknown image format '" + name + "' (expected png, tiff, jpeg, pdf or pgm)");
}

// Throws invalid_chart_error before any byte is written, for example on dpi 100, JPEG quality 0,
// bilevel PGM or JPEG, bilevel toner not below paper, channels other than 1 or 3, RGB PGM, RGB
// bilevel, or a PDF that states no resolution.
void check_encoding(const image_encoding& encoding) {
    if (encoding.dpi < 150 || encoding.dpi > 1200) {
        throw invalid_chart_error("the resolution must lie within 150 to 1200 dpi (got " + std::to_string(encoding.dpi) +
                                  ")");
    }
    if (encoding.format == image_format::jpeg && (encoding.jpeg_quality < 1 || encoding.jpeg_quality > 100)) {
        throw invalid_chart_error("the JPEG quality must lie in 1..100");
    }
    if (encoding.bilevel != bilevel_mode::none &&
        (encoding.format == image_format::pgm || encoding.format == image_format::jpeg)) {
        throw invalid_chart_error(std::string("a bilevel scan is written as PNG, TIFF or PDF, not ") +
                                  name_of(encoding.format));
    }
    if (encoding.bilevel != bilevel_mode::none && !(encoding.toner < encoding.paper)) {
        throw invalid_chart_error("a bilevel scan needs toner darker than paper");
    }
    if (encoding.channels != 1 && encoding.channels != 3) {
        throw invalid_chart_error("an image is gray (1 channel) or RGB (3 channels)");
    }
    if (encoding.channels == 3 && encoding.format == image_format::pgm) {
        throw invalid_chart_error("an RGB scan is written as PNG, TIFF, JPEG or PDF, not PGM");
    }
    if (encoding.channels == 3 && encoding.bilevel != bilevel_mode::none) {
        throw invalid_chart_error("an RGB scan is not bilevel");
    }
    if (!encoding.states_resolution && encoding.format == image_format::pdf) {
        throw invalid_chart_error("a PDF page's size states a resolution: write an image that states none as PNG, "
                                  "TIFF, JPEG or PGM");
    }
}

// Only TIFF and PDF take several pages.
bool holds_pages(image_format format) { return format == image_format::tiff || format == image_format::pdf; }

void write_image(const gray_image& image, output_file& out, const image_encoding& encoding) {
    // The caller keeps the image alive; the page list only borrows it.
    const std::shared_ptr<const gray_image> page(&image, [](const gray_image*) {});
    write_pages({page}, out, encoding);
}

void write_pages(const std::vector<std::shared_ptr<const gray_image>>& pages, output_file& out,
                 const image_encoding& encoding) {
    check_encoding(encoding);
    // Empty input and null or zero-sized pages are refused before any adapters are built.
    if (pages.empty()) out.fail("no image to write");
    for (const auto& page : pages) {
        if (page == nullptr || page->width() <= 0 || page->height() <= 0) out.fail("the image is empty");
    }
    // gray owns the row adapters and rows holds views into them, so gray must live until
    // write_row_pages returns. unique_ptr keeps each adapter's address fixed as the vector grows.
    std::vector<std::unique_ptr<image_rows>> gray;
    std::vector<gray_rows> rows;
    for (const auto& page : pages) {
        gray.push_back(std::make_unique<image_rows>(*page));
        rows.push_back(gray.back()->rows());
    }
    write_row_pages(rows, out, encoding);
}

void write_pages(const std::vector<const raster*>& pages, output_file& out, const image_encoding& encoding) {
    check_encoding(encoding);
    std::vector<gray_rows> rows;
    for (const raster* page : pages) {
        // A null page, or a page whose pixel count is not row_bytes times height, is refused.
        if (page == nullptr || page->pixels.size() != page->row_bytes() * static_cast<std::size_t>(page->height)) {
            out.fail("the image's pixels do not match its size");
        }
        rows.push_back(rows_of(*page));
    }
    write_row_pages(rows, out, encoding);
}

void write_image(const raster& image, output_file& out, const image_encoding& encoding) {
    write_pages(std::vector<const raster*>{&image}, out, encoding);
}

image_format image_format_from_path(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::size_t dot = path.find_last_of('.');
    // No extension, or a dot only inside a directory name, means PNG: "out/scan.v2/chart" gives
    // PNG and "chart.TIF" gives TIFF.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return image_format::png;
    return image_format_from_name(path.substr(dot + 1));
}

void write_image(const gray_image& image, output_file& out, image_format format) {
    // Apart from the format, the encoding keeps image_encoding's defaults.
    image_encoding encoding;
    encoding.format = format;
    write_image(image, out, encoding);
}

void write_image(const raster& image, output_file& out, image_format format) {
    if (image.width < 0 || image.height < 0 ||
        image.pixels.size() != image.row_bytes() * static_cast<std::size_t>(std::max(image.height, 0))) {
        out.fail("the image's pixels do not match its size");
    }
    image_encoding encoding;
    encoding.format = format;
    // The channels follow the raster so that RGB rasters pass check_encoding.
    encoding.channels = image.channels;
    write_image(image, out, encoding);
}

void write_image(const gray_image& image, const std::string& path, image_format format) {
    output_file out(path);
    write_image(image, out, format);
    // Commit runs only after the write has finished.
    out.commit();
}

void write_image(const raster& image, const std::string& path, image_format format) {
    output_file out(path);
    write_image(image, out, format);
    out.commit();
}

}  // namespace tovelandrix::host
