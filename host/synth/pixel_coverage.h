// Exact area coverage of pixels by a convex quadrilateral.
//
// Pixel (x, y) is the square [x, x + 1) x [y, y + 1). The coverage is the area
// of the quad inside it, computed by clipping the quad to the pixel and
// measuring the polygon left (no sampling), so a straight edge is rendered
// at its true sub-pixel position whatever its angle.
#ifndef TOVELANDRIX_HOST_SYNTH_PIXEL_COVERAGE_H
#define TOVELANDRIX_HOST_SYNTH_PIXEL_COVERAGE_H

#include "scene.h"

namespace tovelandrix::host {

// Adds the coverage of pixels (x, y), x_begin <= x < x_end, to acc[x - x_begin].
// Pixels fully inside get exactly 1; the quad must be convex (any orientation).
void add_row_coverage(const quad& q, int y, int x_begin, int x_end, float* acc);

// Area of the quad inside the axis-aligned box [x0, x1] x [y0, y1].
double quad_area_in_box(const quad& q, double x0, double y0, double x1, double y1);

}  // namespace tovelandrix::host

#endif
