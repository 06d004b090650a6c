// Finding the edge of a probe window that lies on a placed sheet: the window
// is given in the machine frame, mapped onto the scan through the placement,
// and its profile is sampled along the sheet's axes, one sample per 600-dpi
// pixel, each the cubic interpolation of the scan's pixels about its
// mapped point (linear on a bilevel scan). The position comes back in the machine frame.
#ifndef TOVELANDRIX_HOST_SCANNER_MAPPED_WINDOW_H
#define TOVELANDRIX_HOST_SCANNER_MAPPED_WINDOW_H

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

}  // namespace tovelandrix::host

#endif
