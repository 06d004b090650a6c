// The overlay drawing, and the other drawing done with cairo (the printable
// chart), as a module that a program loads only when it draws a picture:
// cairo and the thirty-odd libraries behind it then cost nothing at start-up
// for the runs that draw none.
//
// The module and the program that loads it come from the same build; the
// entry point hands over a table whose build tag must match the program's
// (loadable_module.h).
#ifndef TIMING_ADJUST_OVERLAY_MODULE_H
#define TIMING_ADJUST_OVERLAY_MODULE_H

#include <string>

#include "analysis_report.h"
#include "chart_terms.h"
#include "gray_image.h"
#include "module_status.h"
#include "output_file.h"
#include "overlay_scene.h"

namespace timing_adjust {

using tovelandrix::host::gray_image;
using tovelandrix::host::module_status;
using tovelandrix::host::overlay_scene;

// Every call answers failed for the failures a picture can meet (it cannot
// be drawn or written, or the scan file can no longer be read), with the
// message in *error.
struct overlay_module_api {
    const char* build_tag;
    // Draws the scene over the scan as PNG into the open descriptor fd (name
    // is the file named in messages).
    module_status (*write_probe_overlay)(const gray_image& scan, const overlay_scene& scene, int fd,
                                         const std::string& name, std::string* error);
    void (*release_drawing_caches)();
    // The printable chart (vector PDF at true size) into out (not committed).
    module_status (*write_printable_chart)(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                                           tovelandrix::host::output_file& out, std::string* error);
    // The PDF report into the open descriptor fd.
    module_status (*write_analysis_report)(const tovelandrix::host::analysis_report& report, int fd,
                                           std::string* error);
};

// The name of the entry point, an extern "C" function taking nothing and
// returning const overlay_module_api*.
constexpr const char* overlay_module_entry = "tovelandrix_overlay_module_api";

}  // namespace timing_adjust

#endif
