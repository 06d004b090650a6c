// An 8-bit gray image plane as the synthesizer produces it.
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
    std::vector<std::uint8_t> pixels;  // row after row, width bytes each

    std::uint8_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    }
    const std::uint8_t* row(int y) const { return pixels.data() + static_cast<std::size_t>(y) * width; }
    std::uint8_t* row(int y) { return pixels.data() + static_cast<std::size_t>(y) * width; }
};

}  // namespace tovelandrix::host

#endif
