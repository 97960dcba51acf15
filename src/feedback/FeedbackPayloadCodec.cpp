#include "feedback/FeedbackPayloadCodec.h"

#include "core/StringUtilities.h"
#include "platform/foundation/Base64.h"

namespace tovik {

std::string FeedbackPayloadCodec::base64Encode(std::string_view bytes) { return platform::Base64::encode(bytes); }

std::string FeedbackPayloadCodec::base64URLEncode(std::string_view bytes) {
    return platform::Base64::encodeURLSafe(bytes, false);
}

std::optional<std::string> FeedbackPayloadCodec::base64Decode(std::string_view text) {
    return platform::Base64::decode(text, {platform::Base64::Alphabet::Either, platform::Base64::Padding::Optional});
}

// With a count of 6, "abcdefgh" becomes "ghabcdef".
std::string FeedbackPayloadCodec::rotateForSending(std::string_view text) {
    if (text.size() <= kRotationCount) return std::string(text);
    return std::string(text.substr(kRotationCount)) + std::string(text.substr(0, kRotationCount));
}

std::string FeedbackPayloadCodec::rotateForReading(std::string_view text) {
    if (text.size() <= kRotationCount) return std::string(text);
    // For "ghabcdef" the split is at 2, which puts "abcdef" back before "gh". Short texts pass
    // unchanged in both directions, so the two rotations stay inverse at any length.
    const std::size_t split = text.size() - kRotationCount;
    return std::string(text.substr(split)) + std::string(text.substr(0, split));
}

std::optional<std::string> FeedbackPayloadCodec::decodeFormDocument(std::string_view body) {
    if (!isValidUTF8(body) || body.size() <= kRotationCount) return std::nullopt;
    auto decoded = base64Decode(rotateForReading(body));
    if (!decoded || !isValidUTF8(*decoded)) return std::nullopt;
    return decoded;
}

std::string FeedbackPayloadCodec::encodeFormDocument(std::string_view documentText) {
    return rotateForSending(base64URLEncode(documentText));
}

std::string FeedbackPayloadCodec::encodeSubmission(std::string_view jsonText) {
    return rotateForSending(base64Encode(jsonText));
}

std::optional<std::string> FeedbackPayloadCodec::decodeSubmission(std::string_view body) {
    // The JSON text "{}" encodes to only 4 characters, so its body is refused here.
    if (body.size() <= kRotationCount) return std::nullopt;
    auto decoded = base64Decode(rotateForReading(body));
    if (!decoded || !isValidUTF8(*decoded)) return std::nullopt;
    return decoded;
}

bool FeedbackPayloadCodec::isValidUTF8(std::string_view bytes) { return isWellFormedUTF8(bytes); }

}  // namespace tovik
