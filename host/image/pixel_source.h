// Where the pixels of a gray image come from: a plane held in memory, or the
// rows of an uncompressed scan read from its file as they are asked for.
#ifndef TOVELANDRIX_HOST_PIXEL_SOURCE_H
#define TOVELANDRIX_HOST_PIXEL_SOURCE_H

#include <cstdint>

namespace tovelandrix::host {

class memory_rows;

class pixel_source {
public:
    virtual ~pixel_source() = default;

    // Copies the pixels [x0, x0 + width) x [y0, y0 + height), row after
    // row, into out; the caller has checked that the block lies inside.
    virtual void read_block(int x0, int y0, int width, int height, std::uint8_t* out) const = 0;

    // The rows themselves when they are held in memory; nullptr otherwise.
    virtual const memory_rows* in_memory() const { return nullptr; }
};

}  // namespace tovelandrix::host

#endif
