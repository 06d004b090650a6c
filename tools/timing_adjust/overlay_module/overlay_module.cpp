// The loadable overlay module: write_probe_overlay behind a C entry point.
#include "overlay_module.h"
#include "probe_overlay.h"

#include "loadable_module.h"
#include "printable_chart.h"

namespace timing_adjust {
namespace {

// What a picture can meet: it cannot be drawn or written, or the scan file
// can no longer be read.
template <class Work>
module_status guarded(Work work, std::string* error) {
    using namespace tovelandrix::host;
    return run_in_module<overlay_error, output_file_error, image_load_error>(error, work);
}

module_status write_overlay(const gray_image& scan, const overlay_scene& scene, int fd, const std::string& name,
                            std::string* error) {
    return guarded([&] { tovelandrix::host::write_probe_overlay(scan, scene, fd, name); }, error);
}

module_status write_chart(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                          tovelandrix::host::output_file& out, std::string* error) {
    return guarded([&] { tovelandrix::host::write_printable_pdf(kind, p, out); }, error);
}

module_status write_report(const tovelandrix::host::analysis_report& report, int fd, std::string* error) {
    return guarded([&] { tovelandrix::host::write_analysis_report(report, fd); }, error);
}

constexpr overlay_module_api api{tovelandrix::host::module_build_tag, write_overlay,
                                 tovelandrix::host::release_drawing_caches, write_chart, write_report};

}  // namespace
}  // namespace timing_adjust

extern "C" __attribute__((visibility("default"))) const timing_adjust::overlay_module_api*
tovelandrix_overlay_module_api() {
    return &timing_adjust::api;
}
