// Overlay pictures drawn through the overlay module, which is loaded on the
// first picture (found as every module of the program is, loadable_module.h).
#ifndef TIMING_ADJUST_LOADED_OVERLAY_H
#define TIMING_ADJUST_LOADED_OVERLAY_H

#include <string>

#include "analysis_report.h"
#include "chart_terms.h"
#include "gray_image.h"
#include "output_file.h"
#include "overlay_scene.h"

namespace timing_adjust {

using tovelandrix::host::gray_image;
using tovelandrix::host::overlay_scene;

// As tovelandrix::host::write_probe_overlay, into out (which the caller
// commits): throws overlay_error when the picture cannot be drawn or
// written. Throws std::runtime_error, naming the module, when it cannot be
// found or loaded or comes from another build.
void write_probe_overlay_loaded(const gray_image& scan, const overlay_scene& scene,
                                tovelandrix::host::output_file& out);

// The printable chart through the module into out (not committed); throws
// output_file_error when it cannot be written, std::runtime_error as above.
void write_printable_chart_loaded(tovelandrix::host::chart_kind kind, tovelandrix::host::paper p,
                                  tovelandrix::host::output_file& out);

// The PDF report through the module into the open descriptor; throws
// overlay_error when it cannot be drawn or written, std::runtime_error as
// above.
void write_analysis_report_loaded(const tovelandrix::host::analysis_report& report, int fd);

// release_drawing_caches of the module, if it has been loaded; otherwise
// there is nothing to release.
void release_loaded_drawing_caches();

}  // namespace timing_adjust

#endif
