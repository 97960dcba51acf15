/*
 * Turns bytes into Base64 text, three bytes to four letters, with one routine serving both
 * alphabets. The public methods only pick the alphabet and the padding. Empty input gives an empty
 * string.
 */
#include "platform/foundation/Base64.h"

#include <cstdint>

namespace tovik::platform {

namespace {

constexpr const char* kStandardAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr const char* kURLSafeAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

std::string encodeWith(std::string_view bytes, const char* alphabet, bool pad) {
    std::string out;
    // Rounds up to whole groups: 4 bytes reserve 8 letters, enough with or without padding.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // The uint8_t casts keep a negative char from spreading its sign over the higher bits.
        // Bytes 1, 2, 3 give 0x010203, which splits into 0, 16, 8, 3, or "AQID".
        const std::uint32_t n = (std::uint32_t(std::uint8_t(bytes[i])) << 16) |
                                (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8) | std::uint8_t(bytes[i + 2]);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        out += alphabet[n & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest == 1) {
        // The second letter holds the last 2 data bits and four zeros: 0xFF gives 63 and 48, so
        // "/w==" in the standard alphabet.
        const std::uint32_t n = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        if (pad) out += "==";
    } else if (rest == 2) {
        const std::uint32_t n =
            (std::uint32_t(std::uint8_t(bytes[i])) << 16) | (std::uint32_t(std::uint8_t(bytes[i + 1])) << 8);
        out += alphabet[(n >> 18) & 63];
        out += alphabet[(n >> 12) & 63];
        out += alphabet[(n >> 6) & 63];
        if (pad) out += '=';
    }
    return out;
}

}  // namespace

std::string Base64::encode(std::string_view bytes) { return encodeWith(bytes, kStandardAlphabet, true); }

std::string Base64::encodeURLSafe(std::string_view bytes, bool padded) {
    return encodeWith(bytes, kURLSafeAlphabet, padded);
}

}  // namespace tovik::platform
