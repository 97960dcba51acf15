/*
 * Checks the time stamp, blank text, ASCII, digest and trimming helpers against fixed inputs and
 * expected results. Pure functions are run through tables of cases, while the current time is read
 * through a manual clock installed for the length of one test.
 */
#include "core/StringUtilities.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "core/DateUtilities.h"
#include "platform/dispatch/Clock.h"

namespace tovik {
namespace {

using platform::Clock;
using platform::ManualClock;

TEST(UtilitiesTest, EdgeCases) {
    // The call is stored as a function and made in the loop below, so a wrong result is reported
    // next to its case name.
    struct Case {
        const char* name;
        std::function<std::string()> actual;
        std::string expected;
    };
    // Turns a bool into text, so that yes-or-no helpers fit the same table of strings.
    auto yes = [](bool b) { return std::string(b ? "YES" : "NO"); };
    // Time stamps are cut, not rounded: 123.9 gives 123. Negative and NaN readings both give 0.
    // The NUL case passes a length of 7 so that the string really holds the bytes after the NUL;
    // its digest must still equal that of abc alone.
    const std::vector<Case> cases = {
        {"time stamp text truncates a fraction", [] { return DateUtilities::timeStampString(123.9); }, "123"},
        {"time stamp text of a large time", [] { return DateUtilities::timeStampString(1700000000123.999); },
         "1700000000123"},
        {"time stamp text of a time before 1970", [] { return DateUtilities::timeStampString(-5.5); }, "0"},
        {"time stamp text of a broken reading", [] { return DateUtilities::timeStampString(std::nan("")); }, "0"},
        {"isEmpty of spaces, tabs and line breaks", [&] { return yes(isEmpty(" \t\r\n \v\f")); }, "YES"},
        {"isEmpty of Unicode white space", [&] { return yes(isEmpty("\xC2\x85\xC2\xA0\xE2\x80\xA8\xE3\x80\x80")); },
         "YES"},
        {"isEmpty of the empty string", [&] { return yes(isEmpty("")); }, "YES"},
        {"isEmpty of a", [&] { return yes(isEmpty("a")); }, "NO"},
        {"isEmpty of a zero-width space (not white space)", [&] { return yes(isEmpty("\xE2\x80\x8B")); }, "NO"},
        {"asCString of ASCII", [] { return asCString("queue.label-1").value_or("<none>"); }, "queue.label-1"},
        {"asCString outside ASCII", [] { return asCString("caf\xC3\xA9").value_or("<none>"); }, "<none>"},
        {"md5 of the empty string", [] { return md5(""); }, "d41d8cd98f00b204e9800998ecf8427e"},
        {"md5 of abc", [] { return md5("abc"); }, "900150983cd24fb0d6963f7d28e17f72"},
        {"md5 of message digest", [] { return md5("message digest"); }, "f96b697d7cb7938d525a2f31aaf161d0"},
        {"md5 stops at the first NUL", [] { return md5(std::string("abc\0def", 7)); },
         "900150983cd24fb0d6963f7d28e17f72"},
        {"md5 of UTF-8 bytes", [] { return md5("\xC3\xA9"); }, "66ddcd97cfdeabb2f6fb8a999b4bc76f"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.actual(), c.expected) << c.name;
    }
}

TEST(UtilitiesTest, TimeBaseFollowsThePlatformClock) {
    auto clock = std::make_shared<ManualClock>(123.9);
    Clock::install(clock);
    EXPECT_DOUBLE_EQ(DateUtilities::getCurrentTimeStamp(), 123.9);
    EXPECT_EQ(DateUtilities::getCurrentTimeStampString(), "123");
    // The clock is advanced in seconds but read in milliseconds: 123.9 + 1.5 * 1000 = 1623.9, cut
    // to 1623 as text.
    clock->advance(1.5);
    EXPECT_DOUBLE_EQ(DateUtilities::getCurrentTimeStamp(), 1623.9);
    EXPECT_EQ(DateUtilities::getCurrentTimeStampString(), "1623");
    // Takes the manual clock out again, since a clock left installed would stand still for the
    // tests that follow.
    Clock::install(nullptr);
}

TEST(UtilitiesTest, TrimKeepsInnerTextAndInvalidBytes) {
    // Pairs of input and expected text. Only complete white space characters at the two ends may
    // go; matching single bytes instead would eat into the broken sequences, which must come back
    // unchanged.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  a b  ", "a b"},
        {"\n\t x \xE2\x80\xA9", "x"},
        {"\xE3\x80\x80" "caf\xC3\xA9\xC2\xA0", "caf\xC3\xA9"},
        {"\xA0 x", "\xA0 x"},          // a lone continuation byte is not white space
        {"x \xE2\x80", "x \xE2\x80"},  // a cut-off sequence at the end is not trimmed either
        {"\xC2", "\xC2"},
        {"   ", ""},
    };
    for (const auto& [input, expected] : cases) {
        EXPECT_EQ(trimWhiteSpacesAndNewLines(input), expected) << input;
    }
}

}  // namespace
}  // namespace tovik
