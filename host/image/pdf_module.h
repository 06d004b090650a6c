// PDF reading as a module of its own. qpdf brings gnutls and a dozen more
// libraries whose start-up code would run in every process that reads a
// scan; a program that reads PDF scans but should not pay that at start-up
// (the timing-adjust command) loads the module the first time it meets a
// PDF. A program linked with the PDF reader itself (utl_host_pdf) calls it
// directly.
#ifndef TOVELANDRIX_HOST_PDF_MODULE_H
#define TOVELANDRIX_HOST_PDF_MODULE_H

#include <memory>
#include <string>

#include <vector>

#include "gray_image.h"
#include "image_decoder.h"
#include "module_status.h"
#include "pdf_page_writer.h"
#include "random_access_file.h"

namespace tovelandrix::host {

// failed stands for image_load_error (see module_status.h).
using pdf_read_status = module_status;

struct pdf_module_api {
    const char* build_tag;
    // Decodes the page the options name into target (detail::decode_pdf). No
    // exception crosses the module's edge.
    pdf_read_status (*decode_pdf)(const std::shared_ptr<const random_access_file>& file,
                                  const image_load_options& options, decode_target* target, std::string* error);
    // Writes the pages to fd and closes it; other_failure with the message
    // in *error on failure.
    pdf_read_status (*write_pdf)(const std::vector<pdf_page_image>& pages, int fd, std::string* error);
};

// The module's entry point, an extern "C" function taking nothing and
// returning const pdf_module_api*.
constexpr const char* pdf_module_entry = "tovelandrix_pdf_module_api";

// The module's file, looked for as every module of the program is
// (loadable_module.h): the program names it before it reads its first PDF.
void set_pdf_module_file(const std::string& file);

}  // namespace tovelandrix::host

#endif
