// Conversion of pixel samples to one 8-bit gray value: Rec. 601 luma for
// colour (0.299 R + 0.587 G + 0.114 B), 16-bit values scaled by 255/65535,
// both rounded to nearest in exact integer arithmetic.
#ifndef TOVELANDRIX_HOST_LUMA_H
#define TOVELANDRIX_HOST_LUMA_H

#include <cstdint>

namespace tovelandrix::host::detail {

inline std::uint8_t gray8_from_rgb8(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
}

inline std::uint8_t gray8_from_gray16(std::uint32_t v) {
    return static_cast<std::uint8_t>((2 * v + 257) / 514);  // round(v / 257)
}

inline std::uint8_t gray8_from_rgb16(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint8_t>((299 * r + 587 * g + 114 * b + 128500) / 257000);
}

// Scales a sample of 0..maxval (maxval 1..65535) to 0..255, rounding to nearest.
inline std::uint8_t gray8_from_scaled(std::uint32_t v, std::uint32_t maxval) {
    return static_cast<std::uint8_t>((static_cast<std::uint64_t>(v) * 510 + maxval) / (2ull * maxval));
}

}  // namespace tovelandrix::host::detail

#endif
