// An 8-bit image plane as the synthesizer produces it: gray, or RGB with the
// three samples of a pixel side by side.
#ifndef TOVELANDRIX_HOST_SYNTH_RASTER_H
#define TOVELANDRIX_HOST_SYNTH_RASTER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "pixel_rect.h"

namespace tovelandrix::host {

struct raster {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // row after row, width * channels bytes each
    int channels = 1;                  // 1 gray, 3 RGB

    std::size_t row_bytes() const { return static_cast<std::size_t>(width) * static_cast<std::size_t>(channels); }
    // Sample c of pixel (x, y).
    std::uint8_t at(int x, int y, int c = 0) const {
        return pixels[static_cast<std::size_t>(y) * row_bytes() +
                      static_cast<std::size_t>(x) * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)];
    }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * row_bytes(); }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * row_bytes(); }
};

}  // namespace tovelandrix::host

#endif
