// The one conversion of the platform's doubles to event integers: non-finite values give 0, values
// outside the integer's range are clamped, everything else is truncated toward zero.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "capture/CheckedConversion.h"

namespace tovik {
namespace {

TEST(CheckedConversionTest, NonFiniteAndOutOfRangeValuesNeverReachAnUndefinedCast) {
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr auto i64max = std::numeric_limits<std::int64_t>::max();
    constexpr auto i64min = std::numeric_limits<std::int64_t>::min();
    constexpr auto u64max = std::numeric_limits<std::uint64_t>::max();
    struct Row {
        double value;
        std::int64_t signedResult;
        std::uint64_t unsignedResult;
    };
    const Row rows[] = {
        {2.9, 2, 2},
        {-2.9, -2, 0},
        {0.0, 0, 0},
        {1700000000123.75, 1700000000123, 1700000000123},
        {nan, 0, 0},
        {inf, 0, 0},
        {-inf, 0, 0},
        {1e300, i64max, u64max},
        {-1e300, i64min, 0},
        {9223372036854775808.0, i64max, 9223372036854775808ull},
        {18446744073709551616.0, i64max, u64max},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(capture::checkedInt64(r.value), r.signedResult) << r.value;
        EXPECT_EQ(capture::checkedUInt64(r.value), r.unsignedResult) << r.value;
    }
}

}  // namespace
}  // namespace tovik
