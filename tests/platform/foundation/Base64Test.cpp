#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/foundation/Base64.h"

namespace tovik::platform {
namespace {

TEST(Base64, EncodesTheRFCVectorsInBothAlphabets) {
    const struct {
        const char* bytes;
        const char* standard;
    } cases[] = {{"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::encode(c.bytes), c.standard) << c.bytes;
    }
    EXPECT_EQ(Base64::encode("\xfb\xff"), "+/8=");
    EXPECT_EQ(Base64::encodeURLSafe("\xfb\xff", true), "-_8=");
    EXPECT_EQ(Base64::encodeURLSafe("\xfb\xff", false), "-_8");
    const std::string everyByte = [] {
        std::string s;
        for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
        return s;
    }();
    EXPECT_EQ(Base64::decode(Base64::encode(everyByte), {}), everyByte);
}

// Each rule set as one of the library's roads uses it: the stored preferences (lenient), tokens
// (strict URL-safe) and feedback payloads (either alphabet, padding complete when present).
TEST(Base64, DecodesByTheRulesItIsGiven) {
    using A = Base64::Alphabet;
    using P = Base64::Padding;
    const Base64::DecodeRules lenient{A::Either, P::MayBeShort, false};
    const Base64::DecodeRules token{A::URLSafe, P::Forbidden, true};
    const Base64::DecodeRules payload{A::Either, P::Optional, false};
    const std::optional<std::string> none;
    const struct {
        const char* text;
        std::optional<std::string> lenient, token, payload;
    } cases[] = {
        {"", "", "", ""},
        {"Zm9v", "foo", "foo", "foo"},
        {"Zg==", "f", none, "f"},
        {"Zg=", "f", none, none},          // short padding
        {"Zg", "f", "f", "f"},             // none
        {"Zh", "f", none, "f"},            // leftover bits set
        {"Zg===", none, none, none},       // more than the group needs
        {"Zm9v=", none, none, none},
        {"Z", none, none, none},           // one character past a group
        {"Z===", none, none, none},
        {"Zg=g", none, none, none},        // padding inside
        {"-_8", "\xfb\xff", "\xfb\xff", "\xfb\xff"},
        {"+/8", "\xfb\xff", none, "\xfb\xff"},
        {"+_8=", "\xfb\xff", none, "\xfb\xff"},  // mixed alphabets
        {"Zm 9v", none, none, none},       // white space is no character of Base64
        {"Zm9v\n", none, none, none},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::decode(c.text, lenient), c.lenient) << '"' << c.text << '"';
        EXPECT_EQ(Base64::decode(c.text, token), c.token) << '"' << c.text << '"';
        EXPECT_EQ(Base64::decode(c.text, payload), c.payload) << '"' << c.text << '"';
    }
    EXPECT_EQ(Base64::decode("+/8=", {A::Standard, P::Optional, false}), "\xfb\xff");
    EXPECT_EQ(Base64::decode("-_8=", {A::Standard, P::Optional, false}), none);
}

}  // namespace
}  // namespace tovik::platform
