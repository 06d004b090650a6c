// The loadable overlay module: write_probe_overlay behind a C entry point.
#include "overlay_module.h"
#include "probe_overlay.h"

#include <exception>
#include <new>

#include "printable_chart.h"

#ifndef OVERLAY_MODULE_BUILD_TAG
#error "OVERLAY_MODULE_BUILD_TAG must name the build"
#endif

namespace timing_adjust {
namespace {

// No exception crosses the module's edge: what the work throws becomes a
// status, overlay_failed for the failures a picture can meet (it cannot be
// written, or the scan file can no longer be read).
template <class Work>
overlay_module_status guarded(Work work, std::string* error) {
    try {
        work();
        return overlay_module_status::ok;
    } catch (const tovelandrix::host::overlay_error& e) {
        *error = e.what();
        return overlay_module_status::overlay_failed;
    } catch (const tovelandrix::host::output_file_error& e) {
        *error = e.what();
        return overlay_module_status::overlay_failed;
    } catch (const tovelandrix::host::image_load_error& e) {
        *error = e.what();
        return overlay_module_status::overlay_failed;
    } catch (const std::exception& e) {
        *error = e.what();
        return overlay_module_status::other_failure;
    }
}

overlay_module_status write_overlay(const gray_image& scan, const overlay_scene& scene, int fd,
                                    const std::string& name, std::string* error) {
    return guarded([&] { tovelandrix::host::write_probe_overlay(scan, scene, fd, name); }, error);
}

overlay_module_status write_chart(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                                  const std::string& path, std::string* error) {
    return guarded([&] { tovelandrix::host::write_printable_pdf(kind, p, path); }, error);
}

overlay_module_status write_report(const tovelandrix::host::analysis_report& report, int fd, std::string* error) {
    return guarded([&] { tovelandrix::host::write_analysis_report(report, fd); }, error);
}

constexpr overlay_module_api api{OVERLAY_MODULE_BUILD_TAG, write_overlay,
                                 tovelandrix::host::release_drawing_caches, write_chart, write_report};

}  // namespace
}  // namespace timing_adjust

extern "C" __attribute__((visibility("default"))) const timing_adjust::overlay_module_api*
tovelandrix_overlay_module_api() {
    return &timing_adjust::api;
}
