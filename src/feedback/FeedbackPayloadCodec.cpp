/*
 * Encodes and decodes the two feedback payloads, the form document and the submitted answers.
 * Encoding applies Base64 and then rotates the text; decoding rotates back first, then decodes and
 * checks that the result is UTF-8. Each step is a pure function without shared state, and bad
 * input comes back as an empty optional instead of an exception.
 */
#include "feedback/FeedbackPayloadCodec.h"

#include <cstdint>

#include "platform/foundation/Base64.h"

namespace tovik {

namespace {

// Gives the 6-bit value of a Base64 character, or -1 for any other, including '='. Both alphabets
// share the values 62 and 63, so one text may even mix them.
int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+' || c == '-') return 62;
    if (c == '/' || c == '_') return 63;
    return -1;
}

}  // namespace

std::string FeedbackPayloadCodec::base64Encode(std::string_view bytes) { return platform::Base64::encode(bytes); }

std::string FeedbackPayloadCodec::base64URLEncode(std::string_view bytes) {
    return platform::Base64::encodeURLSafe(bytes, false);
}

std::optional<std::string> FeedbackPayloadCodec::base64Decode(std::string_view text) {
    // Padding may only close the text, and only as much as its last group needs.
    std::size_t padding = 0;
    while (padding < text.size() && padding < 2 && text[text.size() - 1 - padding] == '=') ++padding;
    // At most two '=' were counted, so a third one stays among the digits and is refused by
    // sextet().
    std::string_view digits = text.substr(0, text.size() - padding);
    // Padded text must fill whole groups of four: "QQ==" passes, "QQ=" does not.
    if (padding > 0 && text.size() % 4 != 0) return std::nullopt;
    const std::size_t tail = digits.size() % 4;
    // A single leftover digit carries 6 bits, too few for a byte.
    if (tail == 1) return std::nullopt;
    if (padding > 0 && (tail == 0 || 4 - tail != padding)) return std::nullopt;

    std::string out;
    // Enough for the longest tail: 7 digits reserve 1 * 3 + 2 = 5 bytes, exactly what they decode
    // to.
    out.reserve(digits.size() / 4 * 3 + 2);
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : digits) {
        const int v = sextet(c);
        if (v < 0) return std::nullopt;
        // Bits already written out drop off the top of the unsigned buffer, which is well defined.
        // For "QQ" it holds 16 * 64 + 16 = 1040 with 12 bits; shifting right by 4 gives 65, 'A',
        // and the last 4 bits are discarded.
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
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
        // Checked before the continuation bytes are read, so a sequence cut off at the end of the
        // input is rejected without reading past it.
        if (i + length > bytes.size()) return false;
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<std::uint8_t>(bytes[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3F);
        }
        // Indexed by sequence length; the first two entries are fillers. The bytes C0 80 give 0,
        // below the 0x80 required of two bytes, and are refused as overlong.
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kSmallest[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

}  // namespace tovik
