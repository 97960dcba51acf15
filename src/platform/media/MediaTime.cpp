/*
 * Does integer arithmetic on fractions of a second, with 128-bit intermediates so that products
 * and sums of 64-bit values can be checked before they are narrowed. Addition brings both operands
 * to one time scale through convertScale, and subtraction adds the negated value. A result that
 * does not fit becomes the invalid time, which then carries through the rest of a calculation.
 */
#include "platform/media/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace tovik::platform {

namespace {

using i128 = __int128;

constexpr int64_t kMaxValue = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinValue = std::numeric_limits<int64_t>::min();

bool fits(i128 v) { return v <= kMaxValue && v >= kMinValue; }

// value * num / den rounded half away from zero; den > 0.
i128 scaleRounded(i128 value, i128 num, i128 den) {
    i128 p = value * num;
    // Division truncates toward zero, so a remainder of half or more moves the quotient one step
    // outward: -3/2 gives -1 with remainder -1, then -2. The sign comes from the product because
    // the quotient may be 0, as for -1/2.
    i128 q = p / den, r = p % den;
    if (r != 0) {
        i128 twice = (r < 0 ? -r : r) * 2;
        if (twice >= den) q += (p < 0 ? -1 : 1);
    }
    return q;
}

// The timescale two operands are brought to before adding or subtracting.
int32_t commonTimescale(int32_t a, int32_t b) {
    if (a == b) return a;
    // Scales 24 and 30 meet at 120, where both convert exactly. The 64-bit type holds the multiple
    // of any two 32-bit scales, so the fit is tested on the true value.
    int64_t l = std::lcm(static_cast<int64_t>(a), static_cast<int64_t>(b));
    if (l <= std::numeric_limits<int32_t>::max()) return static_cast<int32_t>(l);
    return std::max(a, b);
}

}  // namespace

MediaTime MediaTime::make(int64_t value, int32_t timescale) {
    if (timescale <= 0) return invalid();
    return {value, timescale};
}

MediaTime MediaTime::makeWithSeconds(double seconds, int32_t preferredTimescale) {
    if (!std::isfinite(seconds) || preferredTimescale <= 0) return invalid();
    long double v = std::roundl(static_cast<long double>(seconds) * preferredTimescale);
    // Half the 64-bit range is the limit, which keeps the cast below in range even where long
    // double is no wider than double.
    if (v > static_cast<long double>(kMaxValue) / 2 || v < static_cast<long double>(kMinValue) / 2) return invalid();
    return {static_cast<int64_t>(v), preferredTimescale};
}

double MediaTime::seconds() const {
    if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
    return static_cast<double>(value) / timescale;
}

MediaTime MediaTime::convertScale(int32_t newTimescale) const {
    if (!isValid() || newTimescale <= 0) return invalid();
    if (newTimescale == timescale) return *this;
    i128 v = scaleRounded(value, newTimescale, timescale);
    if (!fits(v)) return invalid();
    return {static_cast<int64_t>(v), newTimescale};
}

MediaTime MediaTime::operator+(const MediaTime& other) const {
    if (!isValid() || !other.isValid()) return invalid();
    int32_t ts = commonTimescale(timescale, other.timescale);
    MediaTime a = convertScale(ts), b = other.convertScale(ts);
    if (!a.isValid() || !b.isValid()) return invalid();
    i128 v = static_cast<i128>(a.value) + b.value;
    if (!fits(v)) return invalid();
    return {static_cast<int64_t>(v), ts};
}

MediaTime MediaTime::operator-(const MediaTime& other) const {
    if (!other.isValid()) return invalid();
    // The lowest 64-bit value has no positive counterpart, so negating it would overflow.
    if (other.value == kMinValue) return invalid();
    return *this + MediaTime{-other.value, other.timescale};
}

MediaTime MediaTime::multipliedBy(int64_t factor) const {
    if (!isValid()) return invalid();
    i128 v = static_cast<i128>(value) * factor;
    if (!fits(v)) return invalid();
    return {static_cast<int64_t>(v), timescale};
}

std::strong_ordering MediaTime::operator<=>(const MediaTime& other) const {
    if (!isValid() || !other.isValid()) {
        if (!isValid() && !other.isValid()) return std::strong_ordering::equal;
        return isValid() ? std::strong_ordering::less : std::strong_ordering::greater;
    }
    // Cross-multiplying compares without division or rounding: 1/30 and 20/600 both give 600, so
    // they are equal although their fields differ.
    i128 l = static_cast<i128>(value) * other.timescale;
    i128 r = static_cast<i128>(other.value) * timescale;
    if (l < r) return std::strong_ordering::less;
    if (l > r) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

std::string MediaTime::description() const {
    if (!isValid()) return "{INVALID}";
    return "{" + std::to_string(value) + "/" + std::to_string(timescale) + " = " + std::to_string(seconds()) + "}";
}

}  // namespace tovik::platform
