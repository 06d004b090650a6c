// The scan as the background of an overlay picture: reduced by a whole
// factor (area average) and dimmed so that coloured marks stand out.
#ifndef TOVELANDRIX_HOST_SCAN_BACKDROP_H
#define TOVELANDRIX_HOST_SCAN_BACKDROP_H

#include <cairo.h>

#include "gray_image.h"

namespace tovelandrix::host::overlay_detail {

// Gray level 0..255 of the dimmed scan: the scan's range is compressed into
// the middle so that white paper is no longer white and black toner no
// longer black.
unsigned char dimmed_level(double gray);

// The smallest whole factor that brings the longer side within max_side.
int reduction_factor(int width, int height, int max_side);

// A new RGB24 surface of ceil(width / factor) x ceil(height / factor) pixels;
// each pixel the dimmed mean of its factor x factor block (partial blocks at
// the right and bottom edges average what they cover). The caller owns it.
cairo_surface_t* make_backdrop(const gray_image& scan, int factor);

// A new RGB24 surface of the dimmed pixels [x0, x0 + width) x [y0, y0 + height)
// at full resolution; the rectangle must lie inside the scan.
cairo_surface_t* make_crop(const gray_image& scan, int x0, int y0, int width, int height);

}  // namespace tovelandrix::host::overlay_detail

#endif
