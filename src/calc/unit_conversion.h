// Units shared by the engine and DP adjustments: 600-dpi pixels per
// millimetre, and the conversions into the units of the result records.
#ifndef TOVELANDRIX_SRC_CALC_UNIT_CONVERSION_H
#define TOVELANDRIX_SRC_CALC_UNIT_CONVERSION_H

#include "calc/integer_conversion.h"

namespace tovelandrix::detail {

// 600 / 25.4 as a single-precision value (23.622047424316406).
constexpr float pixels_per_mm = 23.622047f;

// Pixels to tenths of a millimetre, in single precision: the quotient and the
// product are each rounded to float before the truncation toward zero.
inline std::int32_t pixels_to_tenth_mm(short pixels) {
    const float mm = static_cast<float>(pixels) / pixels_per_mm;
    const float tenths = mm * 10.0f;
    return to_int32_toward_zero(tenths);
}

// Percent to tenths of a percent, in double precision throughout.
inline short percent_to_tenths(double percent) { return low16(to_int32_toward_zero(percent * 10.0)); }

}  // namespace tovelandrix::detail

#endif
