#include "core/DateUtilities.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/dispatch/Clock.h"

namespace tovik {

double DateUtilities::getCurrentTimeStamp() { return platform::Clock::nowMilliseconds(); }

std::string DateUtilities::getCurrentTimeStampString() { return timeStampString(getCurrentTimeStamp()); }

std::uint64_t DateUtilities::truncatedMilliseconds(double milliseconds) {
    // Converting a negative, NaN or too-large double to an unsigned integer is undefined; such a time
    // (a clock set before 1970, a broken reading) becomes 0 or is clamped.
    if (!std::isfinite(milliseconds) || milliseconds <= 0) return 0;
    constexpr double kMax = 18446744073709549568.0;  // largest double below 2^64
    return milliseconds >= kMax ? std::numeric_limits<std::uint64_t>::max() : static_cast<std::uint64_t>(milliseconds);
}

std::uint64_t DateUtilities::getCurrentTimeStampMilliseconds() { return truncatedMilliseconds(getCurrentTimeStamp()); }

std::string DateUtilities::timeStampString(double milliseconds) {
    const std::uint64_t value = truncatedMilliseconds(milliseconds);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%" PRIu64, value);
    return buffer;
}

}  // namespace tovik
