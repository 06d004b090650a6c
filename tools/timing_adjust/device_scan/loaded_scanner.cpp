#include "loaded_scanner.h"

#include <dlfcn.h>

#include <filesystem>
#include <system_error>

#include "cli_failure.h"

#if !defined(SCANNER_MODULE_FILE) || !defined(SCANNER_MODULE_INSTALL_DIR) || !defined(SCANNER_MODULE_BUILD_TAG)
#error "SCANNER_MODULE_FILE, SCANNER_MODULE_INSTALL_DIR and SCANNER_MODULE_BUILD_TAG must be defined"
#endif

namespace timing_adjust {
namespace {

struct loaded_module {
    const scanner_module_api* api = nullptr;
    std::string failure;  // why it could not be loaded
};

loaded_module load() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {nullptr, "cannot find the scanner module: the running program's path is unknown"};
    const std::filesystem::path dir = program.parent_path();
    const std::filesystem::path candidates[] = {
        dir / SCANNER_MODULE_FILE, (dir / SCANNER_MODULE_INSTALL_DIR / SCANNER_MODULE_FILE).lexically_normal()};
    const std::filesystem::path* found = nullptr;
    for (const auto& c : candidates) {
        if (std::filesystem::is_regular_file(c, ec)) {
            found = &c;
            break;
        }
    }
    if (found == nullptr) {
        return {nullptr, "cannot find the scanner module " + candidates[1].string() + " (nor beside the program)"};
    }
    // Never closed: SANE's backends may leave threads and handlers behind.
    void* handle = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        return {nullptr, "cannot load the scanner module " + found->string() + ": " + (why ? why : "unknown error")};
    }
    using entry_fn = const scanner_module_api* (*)();
    auto entry = reinterpret_cast<entry_fn>(::dlsym(handle, scanner_module_entry));
    const scanner_module_api* api = entry != nullptr ? entry() : nullptr;
    if (api == nullptr || api->build_tag == nullptr || std::string(api->build_tag) != SCANNER_MODULE_BUILD_TAG) {
        return {nullptr, "the scanner module " + found->string() + " is not from this build of the program"};
    }
    return {api, {}};
}

const scanner_module_api& module_api() {
    static const loaded_module m = load();  // once, whatever the threads
    if (m.api == nullptr) throw usage_failure(m.failure);
    return *m.api;
}

}  // namespace

std::vector<scanner_device> list_scanner_devices() {
    std::vector<scanner_device> devices;
    std::string error;
    if (module_api().list_devices(&devices, &error) != scanner_status::ok) throw usage_failure(error);
    return devices;
}

scanner_connection::scanner_connection(const scan_request& request) : api_(module_api()), device_(request.device) {
    std::string error;
    switch (api_.open(request, &session_, &error)) {
        case scanner_status::ok:
            return;
        case scanner_status::interrupted:
            throw interrupted_failure("scan on " + device_ + " interrupted");
        case scanner_status::failed:
            break;
    }
    throw usage_failure(error);
}

scanner_connection::~scanner_connection() { api_.close(session_); }

bool scanner_connection::feeds_pages() const { return api_.feeds_pages(session_); }

scanned_page scanner_connection::scan_page() {
    scanned_page page;
    std::string error;
    switch (api_.scan_page(session_, &page, &error)) {
        case scanner_status::ok:
            return page;
        case scanner_status::interrupted:
            throw interrupted_failure("scan on " + device_ + " interrupted");
        case scanner_status::failed:
            break;
    }
    throw usage_failure(error);
}

void scanner_connection::check_interrupt() const {
    if (api_.interrupted(session_)) throw interrupted_failure("scan on " + device_ + " interrupted");
}

}  // namespace timing_adjust
