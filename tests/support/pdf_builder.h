// Small PDF files written byte by byte, so that a test can make every part
// of one right or wrong: numbered objects, a cross-reference table with the
// true offsets, and a trailer.
#ifndef TOVELANDRIX_TESTS_PDF_BUILDER_H
#define TOVELANDRIX_TESTS_PDF_BUILDER_H

#include <string>
#include <vector>

namespace tovelandrix::testing {

// A PDF of objects 1..n, objects[i] being the text of object i + 1 (what
// lies between "obj" and "endobj"). Object 1 must be the catalog.
std::string pdf_file(const std::vector<std::string>& objects);

// A stream object's text: the dictionary entries, /Length, and the data.
// length_delta is added to the true length (a stream that lies about it).
std::string pdf_stream(const std::string& entries, const std::string& data, long length_delta = 0);

// A catalog (object 1) and a page tree (object 2) of one page (object 3)
// of width x height points whose content (object 4) is `content` and whose
// /XObject resources are `xobjects` (e.g. "/Im0 5 0 R"); the objects from 5
// on follow.
std::vector<std::string> one_page_pdf(double width, double height, const std::string& content,
                                      const std::string& xobjects, const std::vector<std::string>& more);

// The JBIG2 segments of one page (embedded organisation, as a PDF holds
// them): page information, an immediate generic region coded with MMR (whose
// data is a CCITT Group 4 stream), and end of page.
std::string jbig2_mmr_page(unsigned width, unsigned height, const std::string& group4_data);

// The same with the generic region's flags byte, its adaptive template
// pixels and its coded data given as they are.
std::string jbig2_generic_page(unsigned width, unsigned height, const std::string& flags_and_data);

}  // namespace tovelandrix::testing

#endif
