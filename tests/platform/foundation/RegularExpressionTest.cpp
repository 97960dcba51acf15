/*
 * Checks the regular expression wrapper on long input, byte ranges, optional groups, empty
 * matches, replacement templates and bad patterns. A pattern is compiled first, and a bad one
 * yields no object, so most tests assert on the result before using it. Matches carry ranges into
 * the input instead of text, which is why the input is passed again to read a group.
 */
#include "platform/foundation/RegularExpression.h"

#include <gtest/gtest.h>

namespace tovik::platform {
namespace {

TEST(RegularExpressionTest, LongInputDoesNotOverflowTheStack) {
    // A pattern whose backtracking grows with the input: std::regex recurses per character and
    // overflows the thread's stack long before 200000 characters.
    auto re = RegularExpression::regularExpressionWithPattern("(a|b)*@([a-z]+)\\.com");
    ASSERT_TRUE(re);
    // The repeated group has to step through all these characters and the "b" before it meets the
    // "@", so the match covers the whole input and its second group is "example".
    std::string input(200'000, 'a');
    input += "b@example.com";
    auto match = re->firstMatchInString(input);
    ASSERT_TRUE(match);
    EXPECT_EQ(match->range(), (TextRange{0, input.size()}));
    EXPECT_EQ(match->stringAtIndex(input, 2), "example");

    // Ten times longer exceeds the engine's backtracking memory: the search ends without a match
    // instead of taking the process down.
    std::string huge(2'000'000, 'a');
    huge += "b@example.com";
    EXPECT_FALSE(re->firstMatchInString(huge));
    EXPECT_TRUE(re->matchesInString(huge).empty());
}

TEST(RegularExpressionTest, RangesAreUtf8ByteOffsets) {
    const std::string input = "\xC3\xA9t\xC3\xA9: Caf\xC3\xA9 CAFE cafe";  // "été: Café CAFE cafe"
    auto re = RegularExpression::regularExpressionWithPattern("caf(e|\xC3\xA9)", RegularExpression::CaseInsensitive);
    ASSERT_TRUE(re);
    auto matches = re->matchesInString(input);
    ASSERT_EQ(matches.size(), 3u);
    // Offsets count bytes: each accented letter takes two, so the text before the first word is
    // 2+1+2+1+1 = 7 bytes long and the word itself is 5. The last word starts at 18, after
    // 7+5+1+4+1 bytes.
    EXPECT_EQ(matches[0].range(), (TextRange{7, 5}));
    EXPECT_EQ(matches[0].stringAtIndex(input, 1), "\xC3\xA9");
    EXPECT_EQ(matches[1].stringAtIndex(input, 0), "CAFE");
    EXPECT_EQ(matches[2].range(), (TextRange{18, 4}));
    auto caseSensitive = RegularExpression::regularExpressionWithPattern("caf(e|\xC3\xA9)");
    // Without the option only the final "cafe" fits, because the other two words begin with a
    // capital.
    EXPECT_EQ(caseSensitive->numberOfMatchesInString(input), 1u);
}

TEST(RegularExpressionTest, GroupsThatDidNotTakePartHaveNoRange) {
    auto re = RegularExpression::regularExpressionWithPattern("(x)?(y)");
    ASSERT_TRUE(re);
    EXPECT_EQ(re->numberOfCaptureGroups(), 2u);
    auto match = re->firstMatchInString("ay");
    ASSERT_TRUE(match);
    // Three ranges: the whole match at index 0 and the two groups. The count includes the group
    // that took no part, so group numbers stay stable.
    ASSERT_EQ(match->numberOfRanges(), 3u);
    EXPECT_FALSE(match->rangeAtIndex(1).found());
    // A group without a range reads as empty text, so rangeAtIndex is needed to tell it from a
    // group that matched nothing. An index past the last group also gives no range instead of
    // failing.
    EXPECT_EQ(match->stringAtIndex("ay", 1), "");
    EXPECT_EQ(match->rangeAtIndex(2), (TextRange{1, 1}));
    EXPECT_FALSE(match->rangeAtIndex(9).found());
}

// After an empty match the search must move on by itself or it would find the same spot again. The
// match "aa" ends at 3, where an empty match is still allowed, and the end of the input gives the
// last one at 4.
TEST(RegularExpressionTest, EmptyMatchesAdvanceThroughTheInput) {
    auto re = RegularExpression::regularExpressionWithPattern("a*");
    auto matches = re->matchesInString("baab");
    ASSERT_EQ(matches.size(), 4u);  // "", "aa", "", "" at 0, 1, 3, 4
    EXPECT_EQ(matches[1].range(), (TextRange{1, 2}));
    EXPECT_EQ(matches[3].range(), (TextRange{4, 0}));
    EXPECT_FALSE(re->firstMatchInString("")->range().length);
}

// The cases cover swapped groups, repeated matches, an escaped dollar sign, a group number that is
// too high, input without a match, and a two-byte character replaced as a whole. Text between
// matches is copied unchanged.
TEST(RegularExpressionTest, ReplacesWithTemplates) {
    struct Case {
        const char* pattern;
        const char* input;
        const char* replacement;
        const char* expected;
    };
    const Case cases[] = {
        {"(\\w+)@(\\w+)", "me@host you@there", "$2 at $1", "host at me there at you"},
        {"(a)", "banana", "[$1]", "b[a]n[a]n[a]"},
        {"(a)", "banana", "\\$1", "b$1n$1n$1"},
        {"(a)", "banana", "$12", "ba2na2na2"},  // no group 12: group 1 then a literal 2
        {"z", "banana", "x", "banana"},
        {"\xC3\xA9", "caf\xC3\xA9!", "e", "cafe!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        auto re = RegularExpression::regularExpressionWithPattern(c.pattern);
        ASSERT_TRUE(re);
        EXPECT_EQ(re->stringByReplacingMatchesInString(c.input, c.replacement), c.expected);
    }
}

TEST(RegularExpressionTest, InvalidPatternGivesNone) {
    std::string error;
    EXPECT_FALSE(RegularExpression::regularExpressionWithPattern("(unclosed", 0, &error));
    EXPECT_FALSE(error.empty());
    // The second call leaves out the error argument, so reporting the reason is optional and a bad
    // pattern still gives an empty result.
    EXPECT_FALSE(RegularExpression::regularExpressionWithPattern("[z-a]"));
}

}  // namespace
}  // namespace tovik::platform
