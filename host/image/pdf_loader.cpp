// Reading a PDF scan through the PDF reader: linked in, or else loaded from
// its module as every module of the program is (loadable_module.h), once,
// the first time a PDF is read or written.
#include <unistd.h>

#include "image_decoder.h"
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

void decode_pdf_scan(const scan_file& file, const image_load_options& options, decode_target& target) {
    const std::string& path = file->path();
    const loaded_reader& reader = module();
    if (reader.api == nullptr) fail(path, "cannot read PDF scans: " + reader.failure);
    std::string error;
    throw_unless_ok(reader.api->decode_pdf(file, options, &target, &error), error);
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

