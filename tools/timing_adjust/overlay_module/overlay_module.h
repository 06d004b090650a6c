// The overlay drawing, and the other drawing done with cairo (the printable
// chart), as a module that a program loads only when it draws a picture: cairo and the thirty-odd libraries behind it then cost nothing
// at start-up for the runs that draw none.
//
// The module and the program that loads it come from the same build; the
// entry point hands over a table whose build tag must match the program's.
#ifndef TIMING_ADJUST_OVERLAY_MODULE_H
#define TIMING_ADJUST_OVERLAY_MODULE_H

#include <string>

#include "analysis_report.h"
#include "chart_terms.h"
#include "gray_image.h"
#include "overlay_scene.h"

namespace timing_adjust {

using tovelandrix::host::gray_image;
using tovelandrix::host::overlay_scene;

enum class overlay_module_status {
    ok = 0,
    overlay_failed = 1,  // overlay_error, or image_load_error from the scan file
    other_failure = 2,   // anything else it throws (out of memory)
};

struct overlay_module_api {
    const char* build_tag;
    // Draws the scene over the scan as PNG into the open descriptor fd (name
    // is the file named in messages); anything but ok sets *error.
    overlay_module_status (*write_probe_overlay)(const gray_image& scan, const overlay_scene& scene, int fd,
                                                 const std::string& name, std::string* error);
    void (*release_drawing_caches)();
    // The printable chart (vector PDF at true size) into path.
    overlay_module_status (*write_printable_chart)(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                                                   const std::string& path, std::string* error);
    // The PDF report into the open descriptor fd.
    overlay_module_status (*write_analysis_report)(const tovelandrix::host::analysis_report& report, int fd,
                                                   std::string* error);
};

// The name of the entry point, an extern "C" function taking nothing and
// returning const overlay_module_api*.
constexpr const char* overlay_module_entry = "tovelandrix_overlay_module_api";

}  // namespace timing_adjust

#endif
