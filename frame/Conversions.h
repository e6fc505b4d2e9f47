#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

namespace frame {

// Truncates toward zero into the int32 range, saturating at its bounds; NaN gives 0.
inline std::int32_t SaturateToInt32(float value) noexcept {
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0f)
        return std::numeric_limits<std::int32_t>::max();
    if (value < -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

// Truncates toward zero into int32 the way the processor's conversion does: a value outside the
// int32 range, or NaN, gives the "integer indefinite" 0x80000000.
inline std::int32_t TruncateToInt32(float value) noexcept {
    if (std::isnan(value) || value >= 2147483648.0f || value < -2147483648.0f)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

} // namespace frame
