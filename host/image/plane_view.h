// A gray plane in memory as a view: width x height pixels, row y at
// data + y * stride, kept alive by owner. A crop of a plane, a numpy array's
// rows or a decoded scan are all one of these, without a pointer per row.
#ifndef TOVELANDRIX_HOST_PLANE_VIEW_H
#define TOVELANDRIX_HOST_PLANE_VIEW_H

#include <cstddef>
#include <cstdint>
#include <memory>

#include "pixel_rect.h"

namespace tovelandrix::host {

struct plane_view {
    const std::uint8_t* data = nullptr;
    std::ptrdiff_t stride = 0;  // bytes from one row to the next
    int width = 0;
    int height = 0;
    std::shared_ptr<const void> owner;

    const std::uint8_t* row(int y) const { return data + static_cast<std::ptrdiff_t>(y) * stride; }

    // The pixels of r, which lies inside; shares the owner.
    plane_view crop(const pixel_rect& r) const {
        return {row(r.y) + r.x, stride, r.width, r.height, owner};
    }
};

// Memory for width x height pixels row after row, to be decoded into, and
// the view of it. Decoders write every pixel, so the memory is not cleared
// first, and a large plane is placed on transparent huge pages where the
// kernel offers them: first-touch page faults, one per 4 KiB page otherwise,
// are a large part of loading a 70 MB scan. Throws std::bad_alloc.
struct writable_plane {
    std::uint8_t* pixels;
    plane_view view;
};
writable_plane allocate_plane(int width, int height);

}  // namespace tovelandrix::host

#endif
