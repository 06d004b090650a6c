// Overlay pictures drawn through the overlay module, which is loaded on the
// first picture. The module is looked for beside the running program (a
// build tree) and then in the folder it is installed to, relative to the
// program; nothing else is searched.
#ifndef TIMING_ADJUST_LOADED_OVERLAY_H
#define TIMING_ADJUST_LOADED_OVERLAY_H

#include <string>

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

// release_drawing_caches of the module, if it has been loaded; otherwise
// there is nothing to release.
void release_loaded_drawing_caches();

}  // namespace timing_adjust

#endif
