// Conversion of pixel samples to one 8-bit gray value, shared by every
// decoder and the Python module's arrays.
//
// Colour becomes its lightest channel, max(R, G, B). The chart is black
// toner on white paper, and black toner is dark in all three channels; a
// colour print's black (cyan, magenta, yellow and black laid over each
// other) grows coloured fringes where its planes are out of register, and a
// fringe is dark in one or two channels only. Luma would read a magenta
// fringe (R and B light, G dark) as about 105, darker than the edge
// finder's threshold, and move every edge by the fringe; the lightest
// channel reads it as paper. Neutral pixels (R = G = B) keep their value.
//
// 16-bit values are scaled by 255/65535; every result is rounded to nearest
// in exact integer arithmetic.
#ifndef TOVELANDRIX_HOST_SAMPLE_GRAY_H
#define TOVELANDRIX_HOST_SAMPLE_GRAY_H

#include <algorithm>
#include <cstdint>

namespace tovelandrix::host::detail {

inline std::uint8_t gray8_from_gray16(std::uint32_t v) {
    return static_cast<std::uint8_t>((2 * v + 257) / 514);  // round(v / 257)
}

inline std::uint8_t gray8_from_rgb8(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint8_t>(std::max({r, g, b}));
}

// Rounding is monotonic, so the scaled maximum is the maximum scaled.
inline std::uint8_t gray8_from_rgb16(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return gray8_from_gray16(std::max({r, g, b}));
}

// Scales a sample of 0..maxval (maxval 1..65535) to 0..255, rounding to nearest.
inline std::uint8_t gray8_from_scaled(std::uint32_t v, std::uint32_t maxval) {
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 510 + maxval) / (2ull * maxval));
}

}  // namespace tovelandrix::host::detail

#endif
