#include <gtest/gtest.h>

#include <string>

#include "platform/net/PercentEncoding.h"

namespace tovik::platform {
namespace {

// Every byte: the unreserved set keeps ASCII letters, digits and "-._~" only, whatever the locale
// says of the bytes above 0x7F.
TEST(PercentEncoding, UnreservedKeepsOnlyASCIILettersDigitsAndFourMarks) {
    const PercentEncodingSet unreserved = PercentEncodingSet::unreserved();
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (int b = 0; b < 256; ++b) {
        const bool kept = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                          b == '.' || b == '_' || b == '~';
        const std::string byte(1, static_cast<char>(b));
        const std::string expected = kept ? byte : std::string{'%', kHex[b >> 4], kHex[b & 15]};
        EXPECT_EQ(percentEncoded(byte, unreserved), expected) << b;
    }
    EXPECT_EQ(percentEncoded("a b&c=\xc3\xa9", unreserved), "a%20b%26c%3D%C3%A9");
}

TEST(PercentEncoding, TheSetIsTheCallers) {
    const PercentEncodingSet address = PercentEncodingSet::visibleASCII().removing("\"<>");
    EXPECT_EQ(percentEncoded("https://h/a b?q=\"x\"&%41", address), "https://h/a%20b?q=%22x%22&%41");
    EXPECT_EQ(percentEncoded("a b+c", PercentEncodingSet::unreserved().adding(" ")), "a b%2Bc");
    EXPECT_EQ(percentEncoded(std::string("a\0b", 3), PercentEncodingSet::unreserved()), "a%00b");
}

}  // namespace
}  // namespace tovik::platform
