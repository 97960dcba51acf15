/*
 * Pins down the arithmetic of media times, which are whole numbers of units over a timescale, and
 * of the ranges built from them. The tests cover sums across different timescales, the way invalid
 * values and overflow spread, rounding in conversions, and which times a range contains.
 */
#include "platform/media/MediaTime.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/media/MediaTimeRange.h"

using tovik::platform::MediaTime;
using tovik::platform::MediaTimeRange;

TEST(MediaTimeTest, ArithmeticAcrossTimescalesIsExactWhenTheCommonScaleFits) {
    // The common scale is the least common multiple: 1/600 + 1/1000 is 5/3000 + 3/3000 = 8/3000.
    // Results are not reduced, so 250/600 stays as it is.
    struct Case {
        MediaTime a, b;
        MediaTime sum, difference;
    } cases[] = {
        {MediaTime::make(1, 600), MediaTime::make(1, 1000), MediaTime::make(8, 3000), MediaTime::make(2, 3000)},
        {MediaTime::make(120, 600), MediaTime::make(130, 600), MediaTime::make(250, 600), MediaTime::make(-10, 600)},
        {MediaTime::make(1, 5), MediaTime::make(1, 30), MediaTime::make(7, 30), MediaTime::make(5, 30)},
    };
    for (const auto& c : cases) {
        MediaTime s = c.a + c.b, d = c.a - c.b;
        // Value and timescale are compared separately because == also accepts equal times in
        // different scales, as 720/600 and 6/5 further down.
        EXPECT_EQ(s.value, c.sum.value);
        EXPECT_EQ(s.timescale, c.sum.timescale);
        EXPECT_EQ(d, c.difference);
    }
    // Co-prime large scales: the larger scale is used, rounded.
    MediaTime big = MediaTime::make(1, 1'000'000'007) + MediaTime::make(1, 999'999'937);
    EXPECT_EQ(big.timescale, 1'000'000'007);
    // An exact common scale would be near 10^18, far beyond 32 bits. In the larger scale the
    // second term is about 1.00000007, so the sum rounds to 2.
    EXPECT_EQ(big.value, 2);
}

TEST(MediaTimeTest, InvalidTimesPoisonArithmeticAndSortLast) {
    MediaTime invalid = MediaTime::invalid();
    EXPECT_FALSE((invalid + MediaTime::make(1, 600)).isValid());
    EXPECT_FALSE((MediaTime::make(1, 600) - invalid).isValid());
    EXPECT_FALSE(MediaTime::make(1, 0).isValid());
    // Invalid sorts after even the largest valid time, and it equals itself although its seconds()
    // is NaN, so comparisons stay consistent.
    EXPECT_GT(invalid, MediaTime::make(std::numeric_limits<int64_t>::max(), 1));
    EXPECT_EQ(invalid, MediaTime::invalid());
    EXPECT_TRUE(std::isnan(invalid.seconds()));
    // Overflow gives an invalid time, never a wrapped one.
    EXPECT_FALSE(MediaTime::make(std::numeric_limits<int64_t>::max(), 1).multipliedBy(2).isValid());
    EXPECT_FALSE((MediaTime::make(std::numeric_limits<int64_t>::max(), 1) + MediaTime::make(1, 1)).isValid());
}

TEST(MediaTimeTest, ConversionsRoundToTheNearestUnit) {
    struct Case {
        MediaTime from;
        int32_t scale;
        int64_t expected;
    } cases[] = {
        {MediaTime::make(1001, 1000), 600, 601},  // 600.6
        {MediaTime::make(2001, 2000), 600, 600},  // 600.3
        {MediaTime::make(5, 6000), 600, 1},       // 0.5 rounds away from zero
        {MediaTime::make(-5, 6000), 600, -1},
    };
    for (const auto& c : cases) EXPECT_EQ(c.from.convertScale(c.scale).value, c.expected);
    EXPECT_EQ(MediaTime::makeWithSeconds(0.2, 600), MediaTime::make(120, 600));
    // Seconds that are not finite, or a timescale of zero, give an invalid time.
    EXPECT_FALSE(MediaTime::makeWithSeconds(std::numeric_limits<double>::infinity(), 600).isValid());
    EXPECT_FALSE(MediaTime::makeWithSeconds(1.0, 0).isValid());
}

TEST(MediaTimeTest, RangesAreHalfOpenAndRejectNegativeDurations) {
    auto r = MediaTimeRange::make(MediaTime::make(120, 600), MediaTime::make(1, 1));
    // The range starts at 0.2 s and lasts 1 s. Its start, 1/5, is inside; its end, 720/600 or 1.2
    // s, is not.
    EXPECT_TRUE(r.containsTime(MediaTime::make(1, 5)));
    EXPECT_FALSE(r.containsTime(MediaTime::make(720, 600)));
    EXPECT_EQ(r.end(), MediaTime::make(6, 5));
    EXPECT_FALSE(MediaTimeRange::make(MediaTime::zero(), MediaTime::make(-1, 600)).isValid());
    EXPECT_TRUE(MediaTimeRange::make(MediaTime::zero(), MediaTime::zero()).isEmpty());
    // An empty range does not contain even its own start.
    EXPECT_FALSE(MediaTimeRange::make(MediaTime::zero(), MediaTime::zero()).containsTime(MediaTime::zero()));
}
