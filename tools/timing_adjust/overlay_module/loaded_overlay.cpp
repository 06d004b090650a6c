/*
 * Each writer loads the overlay module through module_api, calls its table entry with the output
 * and an error string, and turns a failed status into the exception type its header names. Loading
 * happens once, in a function-local static. loaded_api remembers the table after the first
 * successful load, so release_loaded_drawing_caches does nothing before any drawing has been done
 * and never loads the module itself.
 */
#include "loaded_overlay.h"

#include <atomic>
#include <stdexcept>

#include "command_modules.h"
#include "loadable_module.h"
#include "overlay_module.h"

namespace timing_adjust {
namespace {

// Set once the module has been loaded, so that releasing its caches never
// loads it.
std::atomic<const overlay_module_api*> loaded_api{nullptr};

const overlay_module_api& module_api() {
    // Once, whatever the threads.
    static const tovelandrix::host::loadable_module m("overlay", overlay_module_file, overlay_module_entry);
    const overlay_module_api* api = m.table<overlay_module_api>();
    // On a load failure loaded_api stays null, and every later call throws the same message again.
    if (api == nullptr) throw std::runtime_error(m.failure());
    // Stored on each successful call; it is the same table every time, so the repeated store
    // changes nothing.
    loaded_api.store(api);
    return *api;
}

}  // namespace

void write_probe_overlay_loaded(const gray_image& scan, const overlay_scene& scene,
                                tovelandrix::host::output_file& out) {
    const overlay_module_api& api = module_api();
    std::string error;
    // The module writes only to out's descriptor; committing the file stays with the caller.
    const module_status status = api.write_probe_overlay(scan, scene, out.fd(), out.path(), &error);
    tovelandrix::host::rethrow_module_failure<tovelandrix::host::overlay_error>(status, error);
}

void write_printable_chart_loaded(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                                  tovelandrix::host::output_file& out) {
    const overlay_module_api& api = module_api();
    std::string error;
    // Unlike the other two writers, this hands out itself to the module, which writes into it
    // without committing.
    const module_status status = api.write_printable_chart(kind, p, out, &error);
    tovelandrix::host::rethrow_module_failure<tovelandrix::host::output_file_error>(status, error);
}

void write_analysis_report_loaded(const tovelandrix::host::analysis_report& report, int fd) {
    const overlay_module_api& api = module_api();
    std::string error;
    const module_status status = api.write_analysis_report(report, fd, &error);
    tovelandrix::host::rethrow_module_failure<tovelandrix::host::overlay_error>(status, error);
}

void release_loaded_drawing_caches() {
    // A null table means the module was never loaded, so there are no caches to release.
    if (const overlay_module_api* api = loaded_api.load()) api->release_drawing_caches();
}

}  // namespace timing_adjust
