// Reading a PDF scan through the PDF reader: linked in, or else loaded from
// its module beside the program (build tree) or in the program's library
// folder (installed), once, the first time a PDF is read.
#include <dlfcn.h>

#include <filesystem>
#include <new>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "image_decoder.h"
#include "pdf_module.h"
#include "pdf_page_writer.h"

#if !defined(PDF_MODULE_INSTALL_DIR) || !defined(PDF_MODULE_BUILD_TAG)
#error "PDF_MODULE_INSTALL_DIR and PDF_MODULE_BUILD_TAG must be defined"
#endif

// Defined when the program is linked with the PDF reader (utl_host_pdf).
extern "C" const tovelandrix::host::pdf_module_api* tovelandrix_pdf_module_api() __attribute__((weak));

namespace tovelandrix::host::detail {
namespace {

struct loaded_reader {
    const pdf_module_api* api = nullptr;
    std::string failure;  // why it could not be loaded
};

loaded_reader load() {
    if (tovelandrix_pdf_module_api != nullptr) return {tovelandrix_pdf_module_api(), {}};
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {nullptr, "the PDF reader module cannot be found: the running program's path is unknown"};
    const std::filesystem::path dir = program.parent_path();
    const std::vector<std::filesystem::path> candidates{
        dir / pdf_module_file, (dir / PDF_MODULE_INSTALL_DIR / pdf_module_file).lexically_normal()};
    for (const auto& c : candidates) {
        if (!std::filesystem::is_regular_file(c, ec)) continue;
        // Never closed: the images it decodes are freed by its code.
        void* handle = ::dlopen(c.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = ::dlerror();
            return {nullptr, "the PDF reader module " + c.string() + " cannot be loaded: " + (why ? why : "unknown error")};
        }
        using entry_fn = const pdf_module_api* (*)();
        auto entry = reinterpret_cast<entry_fn>(::dlsym(handle, pdf_module_entry));
        const pdf_module_api* api = entry != nullptr ? entry() : nullptr;
        if (api == nullptr || api->build_tag == nullptr || std::string(api->build_tag) != PDF_MODULE_BUILD_TAG) {
            return {nullptr, "the PDF reader module " + c.string() + " is not from this build of the program"};
        }
        return {api, {}};
    }
    return {nullptr, "the PDF reader module " + candidates.back().string() + " is missing (nor beside the program)"};
}

const loaded_reader& module() {
    static const loaded_reader reader = load();  // once, whatever the threads
    return reader;
}

// Throws what the reader's status stands for, on this side of the module's
// edge.
void throw_unless_ok(pdf_read_status status, const std::string& error) {
    switch (status) {
        case pdf_read_status::ok:
            return;
        case pdf_read_status::load_error:
            throw image_load_error(error);
        case pdf_read_status::out_of_memory:
            throw std::bad_alloc();
        case pdf_read_status::other_failure:
            break;
    }
    throw std::runtime_error(error);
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
    switch (reader.api->write_pdf(pages, fd, &error)) {
        case pdf_read_status::ok:
            return;
        case pdf_read_status::out_of_memory:
            throw std::bad_alloc();
        default:
            throw std::runtime_error(error);
    }
}

}  // namespace tovelandrix::host

