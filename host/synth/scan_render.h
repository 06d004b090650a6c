// Renders a scene as a scanner would see it: exact area coverage, Gaussian
// blur, gray levels, seeded noise and rounding to 8 bits; with the scene's
// paints (dirt, a pen stroke) laid over it before the blur, and its marks in
// four colour planes (RGB out) when the scene is in colour.
//
// The work streams through the image row by row (a ring of blurred rows as
// tall as the blur kernel), so time grows with the image and memory stays at
// the output plane plus a few rows. Every pixel depends only on the scene,
// the scan model and its own position, so a region rendered alone holds the
// same bytes as the same pixels of the whole image.
#ifndef TOVELANDRIX_HOST_SYNTH_SCAN_RENDER_H
#define TOVELANDRIX_HOST_SYNTH_SCAN_RENDER_H

#include <cstdint>
#include <vector>

#include "chart_params.h"
#include "raster.h"
#include "scene.h"

namespace tovelandrix::host {

// The sampled, normalised Gaussian kernel of the blur: 2 r + 1 weights with
// r = ceil(4 sigma), or the single weight 1 when sigma is 0.
std::vector<float> blur_kernel(double sigma);

// The whole image, in bands of rows on up to four threads: gray, or RGB
// for a scene in colour.
raster render_scene(const scene& sc, const scan_model& scan);

// The pixels of window, which must lie inside the image (invalid_chart_error
// otherwise), as an image of their own: its pixel (x, y) is the whole
// image's (window.x + x, window.y + y), noise included. A crop that costs
// nothing outside it.
raster render_scene_window(const scene& sc, const scan_model& scan, const pixel_rect& window);

// An image of full size in which only the given regions (clipped to the
// image) are rendered; every other pixel holds `fill`. For tools and tests
// that read only those regions.
raster render_scene_regions(const scene& sc, const scan_model& scan, const std::vector<pixel_rect>& regions,
                            std::uint8_t fill);

// Renders the given regions into an image of the scene's size, leaving every
// other pixel as it is; throws invalid_chart_error on an image of another size.
void render_scene_regions_into(const scene& sc, const scan_model& scan, const std::vector<pixel_rect>& regions,
                               raster& out);

}  // namespace tovelandrix::host

#endif
