// The scrambling of the feedback payloads: Base64 in both alphabets, the rotation in both directions,
// the length rule of an answer and the decoding of what the service sends.
#include <gtest/gtest.h>

#include <string>

#include "feedback/FeedbackPayloadCodec.h"

namespace tovik {
namespace {

using Codec = FeedbackPayloadCodec;
// The fixed texts below suit a count of 6, which the ASSERT on the encoded "abcd" pins. A changed
// count stops that test there.
constexpr std::size_t N = Codec::kRotationCount;

// The bytes fb ff are cut into 62, 63 and a padded 60, so "+/8=" against "-_8" shows both
// characters in which the alphabets differ. The last row gives its length because a plain literal
// would end at the leading zero byte.
TEST(FeedbackPayloadCodecTest, Base64MatchesTheStandardVectorsInBothAlphabets) {
    const struct {
        std::string bytes;
        const char* standard;
        const char* urlSafe;
    } cases[] = {
        {"", "", ""},
        {"f", "Zg==", "Zg"},
        {"fo", "Zm8=", "Zm8"},
        {"foo", "Zm9v", "Zm9v"},
        {"foobar", "Zm9vYmFy", "Zm9vYmFy"},
        {"\xfb\xff", "+/8=", "-_8"},
        {"\xfb\xef\xbe", "++++", "----"},
        {"\xff\xff\xff", "////", "____"},
        {std::string("\0\x01", 2), "AAE=", "AAE"},
    };
    // Decoding takes both forms, padded or not. The first row also tells an empty result from a
    // refusal: empty text must decode to an empty string, not to none.
    for (const auto& c : cases) {
        EXPECT_EQ(Codec::base64Encode(c.bytes), c.standard);
        EXPECT_EQ(Codec::base64URLEncode(c.bytes), c.urlSafe);
        EXPECT_EQ(Codec::base64Decode(c.standard), c.bytes) << c.standard;
        EXPECT_EQ(Codec::base64Decode(c.urlSafe), c.bytes) << c.urlSafe;
    }
    // Both alphabets in one text, as a lenient reader takes them.
    EXPECT_EQ(Codec::base64Decode("+_-/"), Codec::base64Decode("+/+/"));
}

TEST(FeedbackPayloadCodecTest, Base64RefusesWhatNoEncoderWrites) {
    // One character left over after the groups of four ("Z", "Zm9vY") carries 6 bits, less than a
    // byte. The other texts have missing, surplus or misplaced padding, whitespace or a foreign
    // character, and the decoder skips none of these.
    for (const char* text : {"Z", "Zm9vY", "Zg=", "Z===", "Zg==Zg==", "Zm=v", "Zm9v\n", "Zm 9v", "Zm9*", "====",
                             "Zm8==", "Zm9v="})
        EXPECT_FALSE(Codec::base64Decode(text)) << '"' << text << '"';
}

TEST(FeedbackPayloadCodecTest, TheTwoRotationsAreInverse) {
    const std::string texts[] = {"ABCDEFG", "ABCDEFGHIJKLMNOP", std::string(N + 1, 'x') + "yz",
                                 Codec::base64Encode("{\"mid\":\"fb-1\",\"responses\":[]}")};
    for (const auto& t : texts) {
        const auto sent = Codec::rotateForSending(t);
        EXPECT_NE(sent, t);
        // Sending moves the first N characters to the end, so "ABCDEFG" goes out as "GABCDEF";
        // reading moves them back to the front.
        EXPECT_EQ(sent.substr(sent.size() - N), t.substr(0, N));
        EXPECT_EQ(Codec::rotateForReading(sent), t);
        EXPECT_EQ(Codec::rotateForSending(Codec::rotateForReading(t)), t);
    }
}

TEST(FeedbackPayloadCodecTest, FormDocumentRoundTripsAndShortOrBrokenBodiesGiveNone) {
    const std::string document = "{\"fb\":{\"feedbackTitle\":\"\xc3\xbf\xe2\x80\x94 ~?>\"}}";
    const std::string body = Codec::encodeFormDocument(document);
    EXPECT_EQ(Codec::decodeFormDocument(body), document);
    EXPECT_EQ(body.find('='), std::string::npos);  // sent without padding

    // A body of exactly the rotation count is no answer, even when it would decode.
    const std::string exact = Codec::encodeFormDocument("abcd");  // 6 characters
    ASSERT_EQ(exact.size(), N);
    EXPECT_FALSE(Codec::decodeFormDocument(exact));
    EXPECT_FALSE(Codec::decodeFormDocument(""));
    // One byte more gives 7 characters, the shortest body above the limit.
    EXPECT_TRUE(Codec::decodeFormDocument(Codec::encodeFormDocument("abcde")));

    // Not rotated back first, not Base64, not UTF-8 once decoded, not UTF-8 as a body.
    EXPECT_NE(Codec::decodeFormDocument(Codec::base64URLEncode(document)), document);
    EXPECT_FALSE(Codec::decodeFormDocument("this is not base64 at all"));
    // Seven bytes make a body of 10 characters, so the length rule lets it through and only the
    // UTF-8 check on the decoded bytes can refuse it.
    EXPECT_FALSE(Codec::decodeFormDocument(Codec::encodeFormDocument("\xff\xfe\xfd\xfc\xfb\xfa\xf9")));
    EXPECT_FALSE(Codec::decodeFormDocument("Zm9vYmFy\xc3"));
}

TEST(FeedbackPayloadCodecTest, SubmissionIsStandardBase64RotatedAndReadsBack) {
    const std::string answers = R"({"mid":"fb-4711","answerText":"ÿes >> ~~ ??"})";
    const std::string body = Codec::encodeSubmission(answers);
    EXPECT_EQ(body, Codec::rotateForSending(Codec::base64Encode(answers)));
    EXPECT_EQ(body.find_first_of("-_"), std::string::npos);
    EXPECT_EQ(Codec::decodeSubmission(body), answers);
    // The length rule holds for submissions too: N characters are too few.
    EXPECT_FALSE(Codec::decodeSubmission(Codec::base64Encode(answers).substr(0, N)));
}

TEST(FeedbackPayloadCodecTest, Utf8Validation) {
    const struct {
        std::string bytes;
        bool valid;
    } cases[] = {
        {"plain", true},          {"\xc3\xbf", true},        {"\xe2\x80\x94", true},     {"\xf0\x9f\x98\x80", true},
        {"\xc3", false},          {"\x80", false},           {"\xc0\xaf", false},        {"\xe0\x80\xaf", false},
        {"\xed\xa0\x80", false},  {"\xf4\x90\x80\x80", false}, {"\xff", false},
    };
    // The refused rows are a cut-off sequence, a lone continuation byte, two overlong forms of
    // "/", a surrogate (U+D800), a value above U+10FFFF and a byte that UTF-8 does not use.
    for (const auto& c : cases) EXPECT_EQ(Codec::isValidUTF8(c.bytes), c.valid) << testing::PrintToString(c.bytes);
}

}  // namespace
}  // namespace tovik
