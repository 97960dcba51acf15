/*
 * Trims, tests and hashes UTF-8 strings held as raw bytes. Trimming decodes whole code points from
 * both ends with a strict decoder, so a byte inside a longer character is never taken for white
 * space, and the emptiness test rests on that trimming. Nothing is kept between calls.
 */
#include "core/StringUtilities.h"

#include <openssl/evp.h>

#include <cstdint>

namespace tovik {

namespace {

bool isWhiteSpaceOrNewline(char32_t c) {
    if (c >= 0x09 && c <= 0x0D) return true;
    switch (c) {
        case 0x20: case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

// Decodes the code point starting at s[i]; returns its byte length, 0 for invalid UTF-8.
std::size_t decodeAt(std::string_view s, std::size_t i, char32_t& out) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and break
    // the comparisons and shifts.
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        out = b0;
        return 1;
    }
    std::size_t len = (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : (b0 & 0xF8) == 0xF0 ? 4 : 0;
    if (len == 0 || i + len > s.size()) return 0;
    // Keeps the payload bits of the lead byte: for E2 80 83 the length is 3, the mask 0x0F, and
    // the result 0x2003.
    char32_t c = b0 & (0xFF >> (len + 1));
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) return 0;
        c = (c << 6) | (b & 0x3F);
    }
    // Smallest value allowed per length, indexed by len. It rejects overlong forms such as C0 A0,
    // which would otherwise decode to 0x20 and be trimmed as a space.
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kMin[len] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0;
    out = c;
    return len;
}

// True when the code point that ends at s[end-1] is white space; `start` gets its first byte.
bool whiteSpaceEndingAt(std::string_view s, std::size_t end, std::size_t& start) {
    // Needs end > 0. Steps back over at most three continuation bytes; the decoded length must
    // then reach exactly to end.
    std::size_t first = end - 1;
    while (first > 0 && end - first < 4 && (static_cast<unsigned char>(s[first]) & 0xC0) == 0x80) --first;
    char32_t c = 0;
    if (decodeAt(s, first, c) != end - first) return false;
    start = first;
    return isWhiteSpaceOrNewline(c);
}

}  // namespace

std::string trimWhiteSpacesAndNewLines(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        char32_t c = 0;
        std::size_t len = decodeAt(s, begin, c);
        if (len == 0 || !isWhiteSpaceOrNewline(c)) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        std::size_t start = 0;
        if (!whiteSpaceEndingAt(s, end, start) || start < begin) break;
        end = start;
    }
    return std::string(s.substr(begin, end - begin));
}

bool isEmpty(std::string_view s) { return trimWhiteSpacesAndNewLines(s).empty(); }

std::optional<std::string> asCString(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    }
    return std::string(s);
}

std::string md5(std::string_view s) {
    std::size_t nul = s.find('\0');
    std::string_view bytes = nul == std::string_view::npos ? s : s.substr(0, nul);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // A failed digest gives an empty string instead of 32 digits.
    if (EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr) != 1) return {};
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(kHex[digest[i] >> 4]);
        out.push_back(kHex[digest[i] & 0x0F]);
    }
    return out;
}

}  // namespace tovik
