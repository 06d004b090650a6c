// Reading a PDF scan through the PDF reader: linked in, or else loaded from
// its module as every module of the program is (loadable_module.h), once,
// the first time a PDF is read or written.
#include <unistd.h>

#include "image_readers.h"
#include "loadable_module.h"
#include "pdf_module.h"
#include "pdf_page_writer.h"

// Defined when the program is linked with the PDF reader (utl_host_pdf).
extern "C" const tovelandrix::host::pdf_module_api* tovelandrix_pdf_module_api() __attribute__((weak));

namespace tovelandrix::host {
namespace {

std::string& pdf_module_file() {
    static std::string file;
    return file;
}

}  // namespace

void set_pdf_module_file(const std::string& file) { pdf_module_file() = file; }

}  // namespace tovelandrix::host

namespace tovelandrix::host::detail {
namespace {

struct loaded_reader {
    const pdf_module_api* api = nullptr;
    std::string failure;  // why it could not be loaded
};

loaded_reader load() {
    if (tovelandrix_pdf_module_api != nullptr) return {tovelandrix_pdf_module_api(), {}};
    if (pdf_module_file().empty()) return {nullptr, "the program names no PDF reader module"};
    const loadable_module m("PDF reader", pdf_module_file(), pdf_module_entry);
    return {m.table<pdf_module_api>(), m.failure()};
}

const loaded_reader& module() {
    static const loaded_reader reader = load();  // once, whatever the threads
    return reader;
}

// Throws what the reader's status stands for, on this side of the module's
// edge.
void throw_unless_ok(pdf_read_status status, const std::string& error) {
    rethrow_module_failure<image_load_error>(status, error);
}

}  // namespace

std::shared_ptr<const gray_image> read_pdf_scan(const scan_file& file, const image_load_options& options) {
    const std::string& path = file->path();
    const loaded_reader& reader = module();
    if (reader.api == nullptr) fail(path, "cannot read PDF scans: " + reader.failure);
    std::string error;
    if (options.keep_only.empty()) {
        std::shared_ptr<const gray_image> image;
        throw_unless_ok(reader.api->read_pdf(file, options, &image, &error), error);
        return image;
    }
    // The windows, and a decoder of the rest that reports failures as the
    // reader does, so that no exception crosses the module's edge.
    std::unique_ptr<kept_region> kept;
    bool bilevel = false;
    throw_unless_ok(reader.api->read_pdf_windows(file, options, nullptr, &kept, &bilevel, &error), error);
    image_load_options again = options;
    again.keep_only.clear();
    const pdf_module_api* api = reader.api;
    auto image = gray_image::from_kept_region(std::move(*kept), [file, again, api](kept_region& into) {
        std::string why;
        bool ignored = false;
        throw_unless_ok(api->read_pdf_windows(file, again, &into, nullptr, &ignored, &why), why);
    });
    image->set_bilevel(bilevel);
    return image;
}

}  // namespace tovelandrix::host::detail

namespace tovelandrix::host {

void write_pdf_scan(const std::vector<pdf_page_image>& pages, int fd) {
    const detail::loaded_reader& reader = detail::module();
    if (reader.api == nullptr) {
        ::close(fd);
        throw std::runtime_error("cannot write PDF scans: " + reader.failure);
    }
    std::string error;
    rethrow_module_failure<std::runtime_error>(reader.api->write_pdf(pages, fd, &error), error);
}

}  // namespace tovelandrix::host

