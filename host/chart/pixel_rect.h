// A rectangle of whole scan pixels.
#ifndef TOVELANDRIX_HOST_CHART_PIXEL_RECT_H
#define TOVELANDRIX_HOST_CHART_PIXEL_RECT_H

namespace tovelandrix::host {

// x .. x + width - 1, y .. y + height - 1.
struct pixel_rect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

}  // namespace tovelandrix::host

#endif
