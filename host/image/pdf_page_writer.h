// Scans written as PDF pages through qpdf: each page is one image drawn over
// the whole page at its resolution (600 dpi unless it names another), the
// page being the image's size at that resolution, as a scanner's PDF output makes it. The writer lives in the PDF
// module with the reader; write_pdf_scan reaches it as read_pdf_scan does.
#ifndef TOVELANDRIX_HOST_IMAGE_PDF_PAGE_WRITER_H
#define TOVELANDRIX_HOST_IMAGE_PDF_PAGE_WRITER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tovelandrix::host {

// One page's image: rows of row_bytes bytes, 8-bit gray or 1-bit (a set bit
// white), or 8-bit RGB (components 3), handed out one after the other.
struct pdf_page_image {
    int width = 0;
    int height = 0;
    int bits_per_pixel = 8;  // bits of each component
    std::size_t row_bytes = 0;
    std::function<const std::uint8_t*(int y)> row;
    double dpi = 600;
    int components = 1;  // 1 gray, 3 RGB
};

// Writes the pages (Flate-compressed DeviceGray or DeviceRGB images) to the open file
// descriptor fd, which it closes in every case; throws std::runtime_error
// saying why on failure. Through the PDF module, loaded the first time.
void write_pdf_scan(const std::vector<pdf_page_image>& pages, int fd);

namespace detail {
// The writer itself, in the PDF module (utl_host_pdf).
void write_pdf_pages(const std::vector<pdf_page_image>& pages, int fd);
}  // namespace detail

}  // namespace tovelandrix::host

#endif
