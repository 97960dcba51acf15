// The shared reader of outside and stored JSON: nesting beyond the limit is refused like malformed
// text (before anything can recurse over it), and only real brackets count.
#include <gtest/gtest.h>

#include <string>

#include "platform/foundation/JSONSerialization.h"

namespace tovik::platform {
namespace {

// Depth 2 gives "[[]]", so the number of opening brackets equals the nesting depth.
std::string nestedArrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Depth 2 gives {"a":{"a":1}}. The innermost value is a scalar and adds no level of its own.
std::string nestedObjects(std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += "{\"a\":";
    text += "1";
    text += std::string(depth, '}');
    return text;
}

// Pairs at the limit and one above it pin the exact boundary. The mixed case wraps arrays at the
// limit in one object, so both kinds of bracket must share a single count. The sibling case
// reaches only 201 levels, one outer array plus 200, because closing a bracket gives its level
// back.
TEST(JSONSerializationTest, NestingUpToTheLimitParsesAndOneLevelMoreIsRefused) {
    const std::size_t limit = JSONSerialization::kMaximumNestingDepth;
    const struct {
        const char* what;
        std::string text;
        bool parses;
    } cases[] = {
        {"arrays at the limit", nestedArrays(limit), true},
        {"arrays one deeper", nestedArrays(limit + 1), false},
        {"objects at the limit", nestedObjects(limit), true},
        {"objects one deeper", nestedObjects(limit + 1), false},
        {"mixed one deeper", "{\"x\":" + nestedArrays(limit) + "}", false},
        {"fifty thousand levels (about 100 KB)", nestedArrays(50000), false},
        {"unclosed fifty thousand levels", std::string(50000, '['), false},
        {"brackets inside strings do not count", "[\"" + std::string(1000, '[') + "\"]", true},
        {"an escaped quote does not end the string", "[\"\\\"" + std::string(1000, '{') + "\"]", true},
        {"siblings do not add up", "[" + nestedArrays(200) + "," + nestedArrays(200) + "]", true},
        {"not JSON", "{not json", false},
        {"two values", "{} {}", false},
        {"invalid UTF-8", "[\"\xff\"]", false},
        {"empty", "", false},
    };
    for (const auto& c : cases) {
        std::string error;
        auto parsed = JSONSerialization::JSONObjectWithData(c.text, &error);
        EXPECT_EQ(parsed.has_value(), c.parses) << c.what;
        // The error text must be filled exactly when parsing fails, so callers may rely on either
        // signal.
        EXPECT_EQ(error.empty(), c.parses) << c.what;
        if (parsed) EXPECT_FALSE(parsed->dump().empty()) << c.what;
    }
}

TEST(JSONSerializationTest, DepthCountStopsOnceOverTheLimit) {
    EXPECT_EQ(JSONSerialization::nestingDepth("[]"), 1u);
    EXPECT_EQ(JSONSerialization::nestingDepth("[1, {\"a\": [2]}]"), 3u);
    EXPECT_EQ(JSONSerialization::nestingDepth("\"[[[\""), 0u);
    // The second argument caps the count. Scanning 5000 levels with a cap of 10 returns 11, one
    // over the cap, which is enough to refuse the text without reading on.
    EXPECT_EQ(JSONSerialization::nestingDepth(nestedArrays(5000), 10), 11u);
}

}  // namespace
}  // namespace tovik::platform
