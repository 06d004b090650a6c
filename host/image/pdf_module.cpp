// The PDF reader behind a C entry point, for the loadable module and for
// programs linked with the reader.
#include "pdf_module.h"

#include "image_readers.h"
#include "loadable_module.h"

namespace tovelandrix::host {
namespace {

pdf_read_status read_pdf_scan(const std::shared_ptr<const random_access_file>& file,
                              const image_load_options& options, std::shared_ptr<const gray_image>* image,
                              std::string* error) {
    return run_in_module<image_load_error>(error, [&] { *image = detail::read_pdf(file, options); });
}

pdf_read_status read_pdf_scan_windows(const std::shared_ptr<const random_access_file>& file,
                                      const image_load_options& options, kept_region* into,
                                      std::unique_ptr<kept_region>* kept, bool* bilevel, std::string* error) {
    return run_in_module<image_load_error>(error,
                                           [&] { detail::read_pdf_windows(file, options, into, kept, bilevel); });
}

pdf_read_status write_pdf_scan(const std::vector<pdf_page_image>& pages, int fd, std::string* error) {
    return run_in_module<>(error, [&] { detail::write_pdf_pages(pages, fd); });
}

constexpr pdf_module_api api{module_build_tag, read_pdf_scan, read_pdf_scan_windows, write_pdf_scan};

}  // namespace
}  // namespace tovelandrix::host

extern "C" __attribute__((visibility("default"))) const tovelandrix::host::pdf_module_api* tovelandrix_pdf_module_api() {
    return &tovelandrix::host::api;
}
