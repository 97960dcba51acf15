#include "feedback/FeedbackPayloadCodec.h"

#include <cstdint>

#include "platform/foundation/Base64.h"

namespace tovik {

std::string FeedbackPayloadCodec::base64Encode(std::string_view bytes) { return platform::Base64::encode(bytes); }

std::string FeedbackPayloadCodec::base64URLEncode(std::string_view bytes) {
    return platform::Base64::encodeURLSafe(bytes, false);
}

std::optional<std::string> FeedbackPayloadCodec::base64Decode(std::string_view text) {
    return platform::Base64::decode(text, {platform::Base64::Alphabet::Either, platform::Base64::Padding::Optional});
}

std::string FeedbackPayloadCodec::rotateForSending(std::string_view text) {
    if (text.size() <= kRotationCount) return std::string(text);
    return std::string(text.substr(kRotationCount)) + std::string(text.substr(0, kRotationCount));
}

std::string FeedbackPayloadCodec::rotateForReading(std::string_view text) {
    if (text.size() <= kRotationCount) return std::string(text);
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
    if (body.size() <= kRotationCount) return std::nullopt;
    auto decoded = base64Decode(rotateForReading(body));
    if (!decoded || !isValidUTF8(*decoded)) return std::nullopt;
    return decoded;
}

bool FeedbackPayloadCodec::isValidUTF8(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<std::uint8_t>(bytes[i]);
        std::size_t length;
        std::uint32_t cp;
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xE0) == 0xC0) {
            length = 2;
            cp = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            length = 3;
            cp = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            length = 4;
            cp = b & 0x07;
        } else {
            return false;
        }
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<std::uint8_t>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace tovik
