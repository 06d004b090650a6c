// Draws toner rectangles on paper with exact area coverage: a pixel's gray is
// paper - (paper - toner) x (the part of it that toner covers), rounded.
// Rows of equal content are stored once and shared, so that a full-size
// chart of axis-aligned rectangles costs a few dozen rows.
#ifndef TOVELANDRIX_TESTS_SCANNER_RECT_DRAWING_H
#define TOVELANDRIX_TESTS_SCANNER_RECT_DRAWING_H

#include <memory>
#include <vector>

#include "gray_image.h"

namespace tovelandrix::testing {

// [x0, x1) x [y0, y1) in pixels; rectangles must not overlap.
struct toner_rect {
    double x0, y0, x1, y1;
};

std::shared_ptr<const host::gray_image> draw_rects(int width, int height, double paper, double toner,
                                                   const std::vector<toner_rect>& rects);

}  // namespace tovelandrix::testing

#endif
