// The PDF reader behind a C entry point, for the loadable module and for
// programs linked with the reader.
#include "pdf_module.h"

#include "image_decoder.h"
#include "loadable_module.h"

namespace tovelandrix::host {
namespace {

pdf_read_status decode_pdf_scan(const std::shared_ptr<const random_access_file>& file,
                                const image_load_options& options, decode_target* target, std::string* error) {
    return run_in_module<image_load_error>(error, [&] { detail::decode_pdf(file, options, *target); });
}

pdf_read_status write_pdf_scan(const std::vector<pdf_page_image>& pages, int fd, std::string* error) {
    return run_in_module<>(error, [&] { detail::write_pdf_pages(pages, fd); });
}

constexpr pdf_module_api api{module_build_tag, decode_pdf_scan, write_pdf_scan};

}  // namespace
}  // namespace tovelandrix::host

extern "C" __attribute__((visibility("default"))) const tovelandrix::host::pdf_module_api* tovelandrix_pdf_module_api() {
    return &tovelandrix::host::api;
}
