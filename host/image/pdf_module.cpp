// The PDF reader behind a C entry point, for the loadable module and for
// programs linked with the reader.
#include "pdf_module.h"

#include <exception>
#include <new>

#include "image_readers.h"

#ifndef PDF_MODULE_BUILD_TAG
#error "PDF_MODULE_BUILD_TAG must name the build"
#endif

namespace tovelandrix::host {
namespace {

pdf_read_status read_pdf_scan(const std::shared_ptr<const random_access_file>& file,
                              const image_load_options& options, std::shared_ptr<const gray_image>* image,
                              std::string* error) {
    try {
        *image = detail::read_pdf(file, options);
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

pdf_read_status read_pdf_scan_windows(const std::shared_ptr<const random_access_file>& file,
                                      const image_load_options& options, kept_region* into,
                                      std::unique_ptr<kept_region>* kept, bool* bilevel, std::string* error) {
    try {
        detail::read_pdf_windows(file, options, into, kept, bilevel);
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

constexpr pdf_module_api api{PDF_MODULE_BUILD_TAG, read_pdf_scan, read_pdf_scan_windows, write_pdf_scan};

}  // namespace
}  // namespace tovelandrix::host

extern "C" __attribute__((visibility("default"))) const tovelandrix::host::pdf_module_api* tovelandrix_pdf_module_api() {
    return &tovelandrix::host::api;
}
