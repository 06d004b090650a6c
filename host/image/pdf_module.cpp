// The PDF reader behind a C entry point, for the loadable module and for
// programs linked with the reader.
#include "pdf_module.h"

#include <exception>
#include <new>

#include "image_decoder.h"

#ifndef PDF_MODULE_BUILD_TAG
#error "PDF_MODULE_BUILD_TAG must name the build"
#endif

namespace tovelandrix::host {
namespace {

pdf_read_status decode_pdf_scan(const std::shared_ptr<const random_access_file>& file,
                                const image_load_options& options, decode_target* target, std::string* error) {
    try {
        detail::decode_pdf(file, options, *target);
        return pdf_read_status::ok;
    } catch (const image_load_error& e) {
        *error = e.what();
        return pdf_read_status::load_error;
    } catch (const std::bad_alloc&) {
        return pdf_read_status::out_of_memory;
    } catch (const std::exception& e) {
        *error = e.what();
        return pdf_read_status::other_failure;
    }
}

pdf_read_status write_pdf_scan(const std::vector<pdf_page_image>& pages, int fd, std::string* error) {
    try {
        detail::write_pdf_pages(pages, fd);
        return pdf_read_status::ok;
    } catch (const std::bad_alloc&) {
        return pdf_read_status::out_of_memory;
    } catch (const std::exception& e) {
        *error = e.what();
        return pdf_read_status::other_failure;
    }
}

constexpr pdf_module_api api{PDF_MODULE_BUILD_TAG, decode_pdf_scan, write_pdf_scan};

}  // namespace
}  // namespace tovelandrix::host

extern "C" __attribute__((visibility("default"))) const tovelandrix::host::pdf_module_api* tovelandrix_pdf_module_api() {
    return &tovelandrix::host::api;
}
