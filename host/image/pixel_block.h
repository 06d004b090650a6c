// A rectangle of pixels of an image, such as a probe window: the pixels
// [x0, x0 + width) x [y0, y0 + height).
#ifndef TOVELANDRIX_HOST_PIXEL_BLOCK_H
#define TOVELANDRIX_HOST_PIXEL_BLOCK_H

namespace tovelandrix::host {

struct pixel_block {
    int x0 = 0;
    int y0 = 0;
    int width = 0;
    int height = 0;
};

}  // namespace tovelandrix::host

#endif
