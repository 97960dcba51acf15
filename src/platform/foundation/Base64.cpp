/*
 * Turns bytes into Base64 text and back on top of OpenSSL's block functions, which know just the
 * standard alphabet. Encoding produces standard text first, and the URL-safe form is a rewrite of
 * that result. Decoding works the other way: it checks the padding and characters against the
 * caller's rules, rebuilds the text in padded standard form, then hands it to OpenSSL. No state is
 * kept between calls.
 */
#include "platform/foundation/Base64.h"

#include <openssl/evp.h>

#include <algorithm>

namespace tovik::platform {

namespace {

// OpenSSL's block functions take an int length: long texts go through in whole groups.
constexpr std::size_t kEncodeChunk = 3 * (std::size_t{1} << 28);  // bytes, a multiple of 3
// Whole groups per chunk keep padding out of the middle: an encoded chunk ends in "=" only if it
// is the last one.
constexpr std::size_t kDecodeChunk = 4 * (std::size_t{1} << 28);  // characters, a multiple of 4

int standardValue(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

}  // namespace

std::string Base64::encode(std::string_view bytes) {
    // Written in place; OpenSSL ends each block with a NUL, which the last byte of room takes.
    std::string out((bytes.size() + 2) / 3 * 4 + 1, '\0');
    // Counts characters without the NUL, so the next chunk overwrites the NUL of the one before.
    std::size_t length = 0;
    for (std::size_t at = 0; at < bytes.size(); at += kEncodeChunk) {
        const std::size_t n = std::min(kEncodeChunk, bytes.size() - at);
        length += static_cast<std::size_t>(EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data() + length),
                                                           reinterpret_cast<const unsigned char*>(bytes.data() + at),
                                                           static_cast<int>(n)));
    }
    out.resize(length);
    return out;
}

std::string Base64::encodeURLSafe(std::string_view bytes, bool padded) {
    std::string out = encode(bytes);
    if (!padded) {
        while (!out.empty() && out.back() == '=') out.pop_back();
    }
    for (char& c : out) {
        if (c == '+') c = '-';
        else if (c == '/') c = '_';
    }
    return out;
}

std::optional<std::string> Base64::decode(std::string_view text, const DecodeRules& rules) {
    std::size_t padding = 0;
    while (padding < text.size() && text[text.size() - 1 - padding] == '=') ++padding;
    const std::string_view digits = text.substr(0, text.size() - padding);
    const std::size_t tail = digits.size() % 4;  // characters of the last, partial group
    // One character carries 6 bits, too few for a byte.
    if (tail == 1) return std::nullopt;
    if (padding > 0) {
        if (rules.padding == Padding::Forbidden) return std::nullopt;
        // A tail of 2 needs two "=", a tail of 3 needs one, and a full group none, so "QUJD=" is
        // refused even under MayBeShort.
        const std::size_t needed = tail == 0 ? 0 : 4 - tail;
        if (padding > needed) return std::nullopt;
        if (padding < needed && rules.padding != Padding::MayBeShort) return std::nullopt;
    }

    // The text in the standard alphabet, padded, as OpenSSL reads it.
    std::string standard;
    standard.reserve(digits.size() + 3);
    int last = 0;
    for (char c : digits) {
        if (c == '-' || c == '_') {
            if (rules.alphabet == Alphabet::Standard) return std::nullopt;
            c = c == '-' ? '+' : '/';
        } else if ((c == '+' || c == '/') && rules.alphabet == Alphabet::URLSafe) {
            return std::nullopt;
        }
        // An "=" before the trailing run also gets -1 here, which is how padding in the middle is
        // refused. After the loop, last holds the final character's value for the leftover-bits
        // check.
        last = standardValue(c);
        if (last < 0) return std::nullopt;
        standard += c;
    }
    if (rules.leftoverBitsMustBeZero && tail != 0) {
        // Two characters hold 12 bits for one byte, leaving 4; three hold 18 for two bytes,
        // leaving 2. In "QR", R is 17 and 17 & 15 is 1, so it is refused; "QQ" ends in 16 and
        // passes.
        const int leftoverBits = tail == 2 ? 4 : 2;
        if ((last & ((1 << leftoverBits) - 1)) != 0) return std::nullopt;
    }
    if (tail != 0) standard.append(4 - tail, '=');

    std::string out(standard.size() / 4 * 3, '\0');
    std::size_t length = 0;
    for (std::size_t at = 0; at < standard.size(); at += kDecodeChunk) {
        const std::size_t n = std::min(kDecodeChunk, standard.size() - at);
        const int written = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data() + length),
                                            reinterpret_cast<const unsigned char*>(standard.data() + at),
                                            static_cast<int>(n));
        if (written < 0) return std::nullopt;
        length += static_cast<std::size_t>(written);
    }
    out.resize(length);
    // OpenSSL counts the padding characters as zero bytes.
    if (tail != 0) out.resize(out.size() - (tail == 2 ? 2 : 1));
    return out;
}

}  // namespace tovik::platform
