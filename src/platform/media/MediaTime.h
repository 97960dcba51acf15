#pragma once
// A rational time: value / timescale seconds. Arithmetic between different timescales is exact when
// the least common multiple of the two timescales fits; otherwise the larger timescale is used and
// the result is rounded. An invalid time (timescale 0) poisons arithmetic and compares greater than
// every valid time and equal to other invalid times.
#include "TovikSDK/TovikExport.h"
#include <compare>
#include <cstdint>
#include <string>

namespace tovik::platform {

struct TOVIK_EXPORT MediaTime {
    int64_t value = 0;
    int32_t timescale = 0;  // 0: invalid

    static MediaTime make(int64_t value, int32_t timescale);
    // Rounds seconds to the nearest unit of `preferredTimescale`; invalid for a non-finite number,
    // a timescale of 0 or less, or a value out of range.
    static MediaTime makeWithSeconds(double seconds, int32_t preferredTimescale);
    static MediaTime zero() { return {0, 1}; }
    static MediaTime invalid() { return {}; }

    bool isValid() const { return timescale > 0; }
    // NaN when invalid.
    double seconds() const;
    // The same time in another timescale, rounded half away from zero (invalid for a bad timescale or
    // an overflow).
    MediaTime convertScale(int32_t newTimescale) const;

    MediaTime operator+(const MediaTime& other) const;
    MediaTime operator-(const MediaTime& other) const;
    // Multiplies by a whole number (invalid on overflow).
    MediaTime multipliedBy(int64_t factor) const;

    std::strong_ordering operator<=>(const MediaTime& other) const;
    bool operator==(const MediaTime& other) const { return (*this <=> other) == 0; }

    std::string description() const;
};

}  // namespace tovik::platform
