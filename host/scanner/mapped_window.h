// Finding the edge of a probe window that lies on a placed sheet: the window
// is given in the machine frame, mapped onto the scan through the placement,
// and its profile is sampled along the sheet's axes, one sample per 600-dpi
// pixel, each the cubic interpolation of the scan's pixels about its
// mapped point (linear on a bilevel scan). The position comes back in the machine frame.
#ifndef TOVELANDRIX_HOST_SCANNER_MAPPED_WINDOW_H
#define TOVELANDRIX_HOST_SCANNER_MAPPED_WINDOW_H

#include <vector>

#include "edge_finder.h"
#include "gray_image.h"
#include "pixel_rect.h"
#include "placement.h"

namespace tovelandrix::host {

// The window's pixels [x, x + width) x [y, y + height) are machine-frame
// pixels. The part searched is the stretch along the search direction whose
// every sample maps inside the image; the result's x0, y0, width and height
// give the block of scan pixels read for it (the examined part), its
// position and pos_tenths machine-frame pixels and tenths of one.
edge_result find_edge_in_mapped_window(const gray_image& image, const placement& placed, const pixel_rect& window,
                                       const edge_search& search);

// The block of scan pixels that finding an edge in the mapped window reads
// (the window's mapped corners with the interpolation's reach around,
// clipped to the width x height image); empty when it reads none.
pixel_rect mapped_window_reach(const placement& placed, const pixel_rect& window, int width, int height);

// The samples a mapped window's profile is made of: one per machine-frame
// pixel of the window, interpolated at its mapped centre as the edge finder
// interpolates it. They cover the first unbroken stretch along the search
// axis whose every sample maps inside the image, and the whole window
// across (cut to the part of the machine frame the image shows).
struct mapped_samples {
    bool inside = false;  // false: no sample of the window maps inside the image
    // The samples' machine-frame pixels [x0, x0 + width) x [y0, y0 + height).
    int x0 = 0, y0 = 0, width = 0, height = 0;
    std::vector<double> values;  // row after row, width x height
    // The block of scan pixels read for them.
    int block_x0 = 0, block_y0 = 0, block_width = 0, block_height = 0;
};
mapped_samples sample_mapped_window(const gray_image& image, const placement& placed, const pixel_rect& window,
                                    bool along_x);

}  // namespace tovelandrix::host

#endif
