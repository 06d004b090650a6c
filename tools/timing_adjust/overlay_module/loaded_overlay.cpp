#include "loaded_overlay.h"

#include <dlfcn.h>

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "overlay_module.h"

#if !defined(OVERLAY_MODULE_FILE) || !defined(OVERLAY_MODULE_INSTALL_DIR) || !defined(OVERLAY_MODULE_BUILD_TAG)
#error "OVERLAY_MODULE_FILE, OVERLAY_MODULE_INSTALL_DIR and OVERLAY_MODULE_BUILD_TAG must be defined"
#endif

namespace timing_adjust {
namespace {

struct loaded_module {
    const overlay_module_api* api = nullptr;
    std::string failure;  // why it could not be loaded
};

std::vector<std::filesystem::path> candidate_paths() {
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return {};
    const std::filesystem::path dir = program.parent_path();
    return {dir / OVERLAY_MODULE_FILE, (dir / OVERLAY_MODULE_INSTALL_DIR / OVERLAY_MODULE_FILE).lexically_normal()};
}

loaded_module load() {
    const std::vector<std::filesystem::path> candidates = candidate_paths();
    if (candidates.empty()) return {nullptr, "cannot find the overlay module: the running program's path is unknown"};
    std::error_code ec;
    const std::filesystem::path* found = nullptr;
    for (const auto& c : candidates) {
        if (std::filesystem::is_regular_file(c, ec)) {
            found = &c;
            break;
        }
    }
    if (found == nullptr) {
        return {nullptr, "cannot find the overlay module " + candidates.back().string() + " (nor beside the program)"};
    }
    // Never closed: cairo and fontconfig keep state until the process ends.
    void* handle = ::dlopen(found->c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = ::dlerror();
        return {nullptr, "cannot load the overlay module " + found->string() + ": " + (why ? why : "unknown error")};
    }
    using entry_fn = const overlay_module_api* (*)();
    auto entry = reinterpret_cast<entry_fn>(::dlsym(handle, overlay_module_entry));
    const overlay_module_api* api = entry != nullptr ? entry() : nullptr;
    if (api == nullptr || api->build_tag == nullptr || std::string(api->build_tag) != OVERLAY_MODULE_BUILD_TAG) {
        return {nullptr, "the overlay module " + found->string() + " is not from this build of the program"};
    }
    return {api, {}};
}

// Set once the module has been loaded, so that releasing its caches never
// loads it.
std::atomic<const overlay_module_api*> loaded_api{nullptr};

const overlay_module_api& module_api() {
    static const loaded_module m = load();  // once, whatever the threads
    if (m.api == nullptr) throw std::runtime_error(m.failure);
    loaded_api.store(m.api);
    return *m.api;
}

// The exception a module's status stands for: Failed for the failure it
// reports, std::runtime_error for anything else it caught.
template <class Failed>
void throw_on_failure(overlay_module_status status, const std::string& error) {
    switch (status) {
        case overlay_module_status::ok:
            return;
        case overlay_module_status::overlay_failed:
            throw Failed(error);
        case overlay_module_status::other_failure:
            break;
    }
    throw std::runtime_error(error);
}

}  // namespace

void write_probe_overlay_loaded(const gray_image& scan, const overlay_scene& scene,
                                tovelandrix::host::output_file& out) {
    const overlay_module_api& api = module_api();
    std::string error;
    const overlay_module_status status = api.write_probe_overlay(scan, scene, out.fd(), out.path(), &error);
    throw_on_failure<tovelandrix::host::overlay_error>(status, error);
}

void write_printable_chart_loaded(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                                  const std::string& path) {
    const overlay_module_api& api = module_api();
    std::string error;
    const overlay_module_status status = api.write_printable_chart(kind, p, path, &error);
    throw_on_failure<tovelandrix::host::output_file_error>(status, error);
}

void write_analysis_report_loaded(const tovelandrix::host::analysis_report& report, int fd) {
    const overlay_module_api& api = module_api();
    std::string error;
    const overlay_module_status status = api.write_analysis_report(report, fd, &error);
    throw_on_failure<tovelandrix::host::overlay_error>(status, error);
}

void release_loaded_drawing_caches() {
    if (const overlay_module_api* api = loaded_api.load()) api->release_drawing_caches();
}

}  // namespace timing_adjust
