#pragma once
// The time base of every event and file name: milliseconds since 1 January 1970 from the platform
// clock (a manual clock in tests).
#include <cstdint>
#include <string>

namespace tovik {

class DateUtilities {
public:
    // Fraction of a millisecond kept.
    static double getCurrentTimeStamp();
    // The same instant truncated toward zero and written as an unsigned decimal integer ("%llu").
    static std::string getCurrentTimeStampString();
    // The text form of any time stamp; a negative or non-finite time gives "0".
    static std::string timeStampString(double milliseconds);
    // The current time truncated to whole milliseconds, by the same rule as its text form.
    static std::uint64_t getCurrentTimeStampMilliseconds();
    static std::uint64_t truncatedMilliseconds(double milliseconds);
};

}  // namespace tovik
