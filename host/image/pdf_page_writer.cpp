/*
 * Builds a PDF from scanned page images with qpdf and writes it to an open file descriptor.
 * write_pdf_pages wraps the descriptor in a stdio stream and adds one page per image through
 * image_page. image_page deflates the rows with deflate_rows, stores them as an image stream and
 * draws it over a media box of the image's size in points. QPDFWriter then writes the document to
 * the stream. Any failure while building is held until the stream is closed, so the descriptor is
 * closed on every path before the error is thrown.
 */
#include "pdf_page_writer.h"

// qpdf without its old PointerHolder names.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <string>

namespace tovelandrix::host::detail {
namespace {

// The rows deflated one after the other. Scans are noisy: level 1 keeps a
// full page to a fraction of a second for little size.
std::string deflate_rows(const pdf_page_image& page) {
    // Zero-initialised so that zalloc, zfree and opaque are null and zlib uses its default
    // allocator.
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK) throw std::runtime_error("zlib could not start");
    std::string packed;
    std::vector<unsigned char> chunk(1 << 16);
    // Each pass offers the whole 64 KiB chunk and appends what deflate wrote. It repeats while the
    // chunk came back full, since more output may be pending, and at Z_FINISH it also repeats
    // until Z_STREAM_END.
    auto drain = [&](int flush) {
        int rc = Z_OK;
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR) {
                // The stream is ended before the throw so that zlib's state is not leaked.
                deflateEnd(&z);
                throw std::runtime_error("zlib could not compress the image");
            }
            packed.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - z.avail_out);
        } while (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END));
    };
    // Rows are fed one at a time because row(y) may hand out rows that do not lie together in
    // memory. drain only returns with output room left, so deflate has taken all of the row before
    // next_in moves on.
    for (int y = 0; y < page.height; ++y) {
        z.next_in = const_cast<Bytef*>(page.row(y));
        z.avail_in = static_cast<uInt>(page.row_bytes);
        drain(Z_NO_FLUSH);
    }
    drain(Z_FINISH);
    deflateEnd(&z);
    return packed;
}

// Fixed four decimals never give exponent notation, which PDF numbers do not allow.
std::string number(double v) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", v);
    return text;
}

QPDFObjectHandle image_page(QPDF& pdf, const pdf_page_image& page) {
    QPDFObjectHandle image = pdf.newStream();
    QPDFObjectHandle dict = image.getDict();
    dict.replaceKey("/Type", QPDFObjectHandle::newName("/XObject"));
    dict.replaceKey("/Subtype", QPDFObjectHandle::newName("/Image"));
    dict.replaceKey("/Width", QPDFObjectHandle::newInteger(page.width));
    dict.replaceKey("/Height", QPDFObjectHandle::newInteger(page.height));
    dict.replaceKey("/ColorSpace", QPDFObjectHandle::newName(page.components == 3 ? "/DeviceRGB" : "/DeviceGray"));
    // The value is per component, so an RGB page with the default 8 has 24 bits per pixel.
    dict.replaceKey("/BitsPerComponent", QPDFObjectHandle::newInteger(page.bits_per_pixel));
    // The data is already deflated, so the stream is stored under /FlateDecode with no decode
    // parameters.
    image.replaceStreamData(deflate_rows(page), QPDFObjectHandle::newName("/FlateDecode"),
                            QPDFObjectHandle::newNull());

    // For example, at 600 dpi a pixel is 0.12 points, so a 5100 x 6600 scan becomes a 612 x 792
    // point page.
    const double points_per_pixel = 72.0 / page.dpi;
    const std::string w = number(page.width * points_per_pixel);
    const std::string h = number(page.height * points_per_pixel);
    // The cm operator scales the image's unit square to w x h at the origin. q and Q keep that
    // change local to the drawing.
    QPDFObjectHandle contents = pdf.newStream("q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n");
    QPDFObjectHandle xobjects = QPDFObjectHandle::newDictionary();
    xobjects.replaceKey("/Im0", image);
    QPDFObjectHandle resources = QPDFObjectHandle::newDictionary();
    resources.replaceKey("/XObject", xobjects);
    QPDFObjectHandle p = pdf.makeIndirectObject(QPDFObjectHandle::newDictionary());
    p.replaceKey("/Type", QPDFObjectHandle::newName("/Page"));
    p.replaceKey("/MediaBox", QPDFObjectHandle::parse("[0 0 " + w + " " + h + "]"));
    p.replaceKey("/Resources", resources);
    p.replaceKey("/Contents", contents);
    return p;
}

}  // namespace

void write_pdf_pages(const std::vector<pdf_page_image>& pages, int fd) {
    // From here the stream owns fd, and fclose below closes it.
    std::FILE* fp = ::fdopen(fd, "wb");
    if (fp == nullptr) {
        // The message is taken before close, which may change errno.
        const std::string why = std::strerror(errno);
        ::close(fd);
        throw std::runtime_error(why);
    }
    std::string failure;
    try {
        // This check is inside the try so that an empty page list still reaches the fclose below.
        if (pages.empty()) throw std::runtime_error("no page to write");
        QPDF pdf;
        pdf.emptyPDF();
        QPDFPageDocumentHelper doc(pdf);
        for (const pdf_page_image& page : pages) {
            if (page.width <= 0 || page.height <= 0) throw std::runtime_error("the image is empty");
            doc.addPage(image_page(pdf, page), false);
        }
        QPDFWriter writer(pdf);
        // false: the writer leaves fp open, and it is closed below whatever happened.
        writer.setOutputFile("scan", fp, false);
        // The images stay as written here; the same scan gives the same file.
        writer.setDecodeLevel(qpdf_dl_none);
        // The file identifier comes from the content, so the same pages give the same bytes.
        writer.setDeterministicID(true);
        writer.write();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // ferror is read before fclose, because the stream may not be used after it is closed.
    const bool io_error = std::ferror(fp) != 0;
    const bool closed = std::fclose(fp) == 0;
    // A failure while building is reported in preference to a later write error.
    if (!failure.empty()) throw std::runtime_error(failure);
    if (io_error || !closed) throw std::runtime_error("write error");
}

}  // namespace tovelandrix::host::detail
