/*
 * Test helpers that read the command's PDFs by running poppler's pdftotext and pdftoppm into a
 * fresh scratch folder, then parsing the file written there as page text, word boxes or RGB
 * pixels. Each helper throws std::runtime_error with the tool's error output when the tool exits
 * nonzero. pdf_page_with builds on pdf_text by finding the page from the form feeds.
 */
#include "pdf_tools.h"

#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "program_run.h"

namespace timing_adjust_tests {

std::string pdf_text(const std::string& pdf, int first, int last) {
    scratch_dir dir;
    std::vector<std::string> args{"-layout"};
    // The -f/-l range is passed only when first is positive, so a first of 0 gives every page and
    // last is then ignored.
    if (first > 0) args.insert(args.end(), {"-f", std::to_string(first), "-l", std::to_string(last)});
    args.insert(args.end(), {pdf, dir.file("text.txt")});
    const program_result r = run_program_at(PDFTOTEXT_PROGRAM, args);
    if (r.exit_status != 0) throw std::runtime_error("pdftotext failed on " + pdf + ": " + r.err);
    return read_file(dir.file("text.txt"));
}

int pdf_page_with(const std::string& pdf, const std::string& needle) {
    const std::string text = pdf_text(pdf);
    const std::size_t at = text.find(needle);
    if (at == std::string::npos) return 0;
    int page = 1;
    // pdftotext ends each page with a form feed, so a needle after two form feeds lies on page 3.
    for (std::size_t i = 0; i < at; ++i) page += text[i] == '\f' ? 1 : 0;
    return page;
}

std::vector<word_box> pdf_words(const std::string& pdf, int page) {
    scratch_dir dir;
    const program_result r = run_program_at(
        PDFTOTEXT_PROGRAM, {"-bbox", "-f", std::to_string(page), "-l", std::to_string(page), pdf, dir.file("w.html")});
    if (r.exit_status != 0) throw std::runtime_error("pdftotext -bbox failed on " + pdf + ": " + r.err);
    const std::string text = read_file(dir.file("w.html"));
    // <word xMin="..." yMin="..." xMax="..." yMax="...">text</word>
    std::vector<word_box> out;
    // The search resumes one byte past the last match, so each "<word " tag is visited once.
    for (std::size_t at = text.find("<word "); at != std::string::npos; at = text.find("<word ", at + 1)) {
        word_box w;
        int end = 0;
        // %n adds nothing to sscanf's count and is set only when the whole tag matched through
        // '>', so end == 0 also catches a tag cut short; tags in any other form are skipped.
        if (std::sscanf(text.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%n", &w.x0, &w.y0,
                        &w.x1, &w.y1, &end) != 4 ||
            end == 0) {
            continue;
        }
        const std::size_t first = at + static_cast<std::size_t>(end);
        // The word runs up to the next '<', its closing tag, and is kept as pdftotext wrote it.
        w.text = text.substr(first, text.find('<', first) - first);
        out.push_back(w);
    }
    return out;
}

rgb_page render_pdf_page(const std::string& pdf, int page, int dpi) {
    scratch_dir dir;
    const program_result r =
        run_program_at(PDFTOPPM_PROGRAM, {"-r", std::to_string(dpi), "-f", std::to_string(page), "-l",
                                          std::to_string(page), "-singlefile", pdf, dir.file("page")});
    if (r.exit_status != 0) throw std::runtime_error("pdftoppm failed on " + pdf + ": " + r.err);
    const std::string ppm = read_file(dir.file("page.ppm"));
    std::istringstream in(ppm);
    std::string magic;
    int maxval = 0;
    rgb_page p;
    in >> magic >> p.width >> p.height >> maxval;
    // This skips the one whitespace byte after maxval, so the next read starts at the first pixel.
    in.get();
    if (magic != "P6" || maxval != 255 || p.width <= 0 || p.height <= 0) throw std::runtime_error("not a P6 page");
    // There are three bytes per pixel, so a 100 x 50 page needs 15000 bytes.
    p.rgb.resize(static_cast<std::size_t>(p.width) * static_cast<std::size_t>(p.height) * 3);
    in.read(reinterpret_cast<char*>(p.rgb.data()), static_cast<std::streamsize>(p.rgb.size()));
    if (in.gcount() != static_cast<std::streamsize>(p.rgb.size())) throw std::runtime_error("short P6 page");
    return p;
}

}  // namespace timing_adjust_tests
