// The HS256 token module: interoperable signatures, strict parsing, refusal of tampered tokens.
#include <gtest/gtest.h>

#include "core/JWTSigner.h"

namespace tovik {
namespace {

// The loop variable is unsigned because a byte above 0x7f in a signed char would shift to a
// negative index into digits. The byte 0x5b gives "5b".
std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

TEST(JWTSignerTest, HmacMatchesPublishedVector) {
    // Test case 2 of the HMAC-SHA256 test vectors (RFC 4231).
    const auto mac = JWTSigner::hmacSha256("Jefe", "what do ya want for nothing?");
    ASSERT_TRUE(mac);
    EXPECT_EQ(hex(*mac), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    // An empty key is a valid key, not a failure.
    EXPECT_TRUE(JWTSigner::hmacSha256("", "x"));
}

TEST(JWTSignerTest, VerifiesATokenSignedElsewhere) {
    // The widely published example token signed by another implementation.
    const std::string token =
        "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
        "eyJzdWIiOiIxMjM0NTY3ODkwIiwibmFtZSI6IkpvaG4gRG9lIiwiaWF0IjoxNTE2MjM5MDIyfQ."
        "SflKxwRJSMeKKF2QT4fwpMeJf36POk6yJV_adQssw5c";
    const auto claims = JWTSigner::verify(token, "your-256-bit-secret");
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["name"], "John Doe");
    EXPECT_EQ((*claims)["iat"], 1516239022);
    // The key differs from the right one only in the case of its last letter, so the refusal comes
    // from the signature and not from the token's form.
    EXPECT_FALSE(JWTSigner::verify(token, "your-256-bit-secreT"));
}

TEST(JWTSignerTest, SignedTokenHasTheFixedHeaderAndOnlyTheGivenClaims) {
    const nlohmann::json claims = {{"iss", "site-1"}, {"iat", 1700000000}};
    const std::string token = JWTSigner::sign(claims, "access-token");
    ASSERT_FALSE(token.empty());
    const auto dot = token.find('.');
    EXPECT_EQ(token.substr(0, dot), "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9");
    // The comparison is with the exact header text, so a change in key order or spacing would show
    // here as well.
    EXPECT_EQ(*JWTSigner::base64UrlDecode(token.substr(0, dot)), R"({"alg":"HS256","typ":"JWT"})");
    EXPECT_EQ(token.find('='), std::string::npos);
    const auto back = JWTSigner::verify(token, "access-token");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, claims);
    // Needed beside the equality above, because nlohmann::json treats 1700000000 and 1700000000.0
    // as equal numbers.
    EXPECT_TRUE((*back)["iat"].is_number_integer());
}

TEST(JWTSignerTest, RefusesTamperedOrMalformedTokens) {
    const std::string key = "k";
    const std::string good = JWTSigner::sign({{"iss", "a"}, {"iat", 1}}, key);
    // Shows that the untouched token passes, so the refusals below are due to the changes made to
    // it.
    ASSERT_TRUE(JWTSigner::verify(good, key));
    // The base64url alphabet has no dot, so a signed token holds exactly two, and the first and
    // last dot mark the borders of its three parts.
    const auto dot1 = good.find('.');
    const auto dot2 = good.rfind('.');
    const std::string header = good.substr(0, dot1);
    const std::string claims = good.substr(dot1 + 1, dot2 - dot1 - 1);
    const std::string signature = good.substr(dot2 + 1);
    // These claims are well formed, so only the signature, made for the original claims, can give
    // the swap away.
    const std::string otherClaims = JWTSigner::base64UrlEncode(R"({"iat":1,"iss":"b"})");
    const std::string noneHeader = JWTSigner::base64UrlEncode(R"({"alg":"none","typ":"JWT"})");
    // A "none" token whose signature would match an HMAC anyway must still be refused.
    const std::string noneInput = noneHeader + "." + claims;
    const std::string noneSigned = noneInput + "." + JWTSigner::base64UrlEncode(*JWTSigner::hmacSha256(key, noneInput));
    const std::string arrayClaims = JWTSigner::base64UrlEncode("[1]");
    const std::string arrayInput = header + "." + arrayClaims;
    // The signature is correct for this input, so the token can only be refused because its claims
    // are an array instead of an object.
    const std::string arraySigned = arrayInput + "." + JWTSigner::base64UrlEncode(*JWTSigner::hmacSha256(key, arrayInput));

    // A 32-byte HMAC takes 43 base64url characters without padding. The cut row leaves 42 of them,
    // and the padding and alphabet rows add one character that strict decoding must not skip.
    const struct {
        const char* what;
        std::string token;
    } cases[] = {
        {"claims swapped", header + "." + otherClaims + "." + signature},
        {"signature cut", header + "." + claims + "." + signature.substr(1)},
        {"no signature", header + "." + claims + "."},
        {"alg none", noneHeader + "." + claims + "."},
        {"alg none, signed", noneSigned},
        {"two parts", header + "." + claims},
        {"four parts", good + ".x"},
        {"padding", good + "="},
        {"standard alphabet", header + "." + claims + "." + signature + "+"},
        {"claims not an object", arraySigned},
        {"empty", ""},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(JWTSigner::verify(c.token, key)) << c.what;
    }
    EXPECT_FALSE(JWTSigner::verify(good, "K"));
}

TEST(JWTSignerTest, Base64UrlWithoutPadding) {
    // Two bytes are 16 bits and take three characters, the last filled up with two zero bits: "fo"
    // gives "Zm8". The bytes fb ff give the values 62, 63 and 60, which shows '-' and '_' in use.
    // The row of NUL bytes needs an explicit length, since a plain literal would end at the first
    // one.
    const struct {
        std::string bytes;
        std::string text;
    } cases[] = {
        {"", ""}, {"f", "Zg"}, {"fo", "Zm8"}, {"foo", "Zm9v"}, {"foob", "Zm9vYg"}, {"\xfb\xff", "-_8"},
        {std::string("\0\0\0", 3), "AAAA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JWTSigner::base64UrlEncode(c.bytes), c.text);
        EXPECT_EQ(JWTSigner::base64UrlDecode(c.text), c.bytes) << c.text;
    }
    // "Z" holds six bits, too few for a byte. "Zh" would decode to "f" like "Zg" but has a
    // leftover bit set; refusing it leaves one valid text for each byte string.
    for (const char* bad : {"Zg==", "Z", "Zh", "+/8", "Zm 9", "Zm9v\n"}) {
        EXPECT_FALSE(JWTSigner::base64UrlDecode(bad)) << bad;
    }
}

TEST(JWTSignerTest, CannotSignWhatIsNotAnObjectOfValidText) {
    EXPECT_EQ(JWTSigner::sign(nlohmann::json::array({1}), "k"), "");
    // By default nlohmann::json throws when it writes text that is not UTF-8. The caller must see
    // an empty token instead, the same answer as for claims that are not an object.
    EXPECT_EQ(JWTSigner::sign({{"iss", std::string("\xff\xfe")}}, "k"), "");
}

}  // namespace
}  // namespace tovik
