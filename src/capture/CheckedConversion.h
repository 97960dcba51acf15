#pragma once
// Conversions of the platform's doubles (points, milliseconds) to the integers that events carry.
// Every such conversion in capture goes through these: a value that is not finite gives 0, and a value
// outside the integer's range is clamped to it, so a degenerate geometry or clock can never reach the
// undefined behaviour of an out-of-range cast.
#include <cmath>
#include <cstdint>
#include <limits>

namespace tovik::capture {

// Truncates toward zero.
inline std::int64_t checkedInt64(double value) {
    if (!std::isfinite(value)) return 0;
    // 2^63 is exactly representable; every double below it converts without overflow.
    constexpr double kLimit = 9223372036854775808.0;
    if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
    if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

// Truncates toward zero; negative values give 0.
inline std::uint64_t checkedUInt64(double value) {
    if (!std::isfinite(value) || value <= 0) return 0;
    constexpr double kLimit = 18446744073709551616.0;  // 2^64
    if (value >= kLimit) return std::numeric_limits<std::uint64_t>::max();
    return static_cast<std::uint64_t>(value);
}

}  // namespace tovik::capture
