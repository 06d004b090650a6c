// host/overlay draws what an analysis did, with cairo: overlay pictures and
// the PDF report. The command loads it as a module only when it draws.
//
// A picture of what a chart analysis looked at and found: the scan, dimmed,
// with every probe window in its group's colour, the edge found in each
// window as a line across it, failed windows in red with a label saying why,
// and a legend beside the scan with the paper, the result code and the values.
#ifndef TOVELANDRIX_HOST_PROBE_OVERLAY_H
#define TOVELANDRIX_HOST_PROBE_OVERLAY_H

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "gray_image.h"
#include "overlay_scene.h"

namespace tovelandrix::host {

struct overlay_options {
    // Longest side of the drawn scan in picture pixels; the scan is reduced
    // by a whole factor to fit.
    int max_scan_side = 2000;
};

// The colour of a probe group, components 0..1.
struct overlay_rgb {
    double r, g, b;
};
overlay_rgb group_colour(std::optional<probe_group> group);

// The scene with every text made valid UTF-8 (cairo draws nothing else; a
// file name in the legend may hold any bytes).
overlay_scene printable_scene(const overlay_scene& scene);

// Draws the scene over the scan and writes it as PNG to the open descriptor
// fd; name is the file named in messages.
void write_probe_overlay(const gray_image& scan, const overlay_scene& scene, int fd, const std::string& name,
                         const overlay_options& options = {});

// Releases the font caches that cairo and fontconfig keep for the life of
// the process, so that a leak checker sees a clean exit. Call at most once,
// when the process has nothing left to draw (no cairo object may be alive).
void release_drawing_caches();

}  // namespace tovelandrix::host

#endif
