// Floating-to-integer conversion as the adjustment values need it: toward
// zero, defined for every input, and the low 16 bits of 32-bit results.
#ifndef TOVELANDRIX_SRC_CALC_INTEGER_CONVERSION_H
#define TOVELANDRIX_SRC_CALC_INTEGER_CONVERSION_H

#include <cstdint>
#include <limits>

namespace tovelandrix::detail {

// Quotients by zero are taken as IEEE 754 defines them (infinity or NaN) and
// then converted below; that needs IEEE arithmetic in both precisions.
static_assert(std::numeric_limits<double>::is_iec559 && std::numeric_limits<float>::is_iec559,
              "IEEE 754 floating point required");

// Truncates toward zero to a signed 32-bit integer. Values beyond the range
// (infinities included) saturate, NaN gives 0: a plain cast would be undefined.
inline std::int32_t to_int32_toward_zero(double v) {
    if (v != v) return 0;
    if (v >= 2147483648.0) return INT32_MAX;
    if (v <= -2147483649.0) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// The low 16 bits of v, as a two's-complement signed value.
inline short low16(std::int64_t v) {
    const std::uint16_t bits = static_cast<std::uint16_t>(static_cast<std::uint64_t>(v) & 0xFFFFu);
    return static_cast<short>(bits >= 0x8000u ? static_cast<std::int32_t>(bits) - 0x10000 : bits);
}

}  // namespace tovelandrix::detail

#endif
