#pragma once
// Number conversions that C++ leaves undefined for some inputs, made total.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace platform {

// NaN gives 0; values beyond the 32-bit range are held at its edge (a plain cast is undefined there).
inline std::int32_t saturatingInt32(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

inline std::int32_t clampToInt32(std::int64_t value) {
    return static_cast<std::int32_t>(
        std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max()));
}

}  // namespace platform
