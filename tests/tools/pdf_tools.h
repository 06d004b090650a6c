// Reading the PDFs the command writes with poppler's own tools: the text
// (pdftotext) and the pages rendered in colour (pdftoppm).
#ifndef TIMING_ADJUST_TESTS_PDF_TOOLS_H
#define TIMING_ADJUST_TESTS_PDF_TOOLS_H

#include <cstdint>
#include <string>
#include <vector>

namespace timing_adjust_tests {

// The text of pages first..last (1-based; 0, 0: all), laid out as on the
// page; pages end with a form feed.
std::string pdf_text(const std::string& pdf, int first = 0, int last = 0);

// The number of the first page whose text holds needle; 0 when none does.
int pdf_page_with(const std::string& pdf, const std::string& needle);

struct word_box {
    std::string text;
    double x0, y0, x1, y1;  // points from the top left of the page
};

// Every word of the first page with its box.
std::vector<word_box> pdf_words(const std::string& pdf, int page = 1);

// One page rendered by pdftoppm at the given resolution, 8-bit RGB.
struct rgb_page {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    bool is(int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) const {
        const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + x) * 3;
        return rgb[at] == r && rgb[at + 1] == g && rgb[at + 2] == b;
    }
};
rgb_page render_pdf_page(const std::string& pdf, int page, int dpi);

}  // namespace timing_adjust_tests

#endif
