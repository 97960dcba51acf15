#include "core/StringUtilities.h"

#include <openssl/evp.h>

#include <unicode/utf8.h>

#include <algorithm>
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

// The code point that starts at s[i] and its byte length; 0 for ill-formed UTF-8.
std::size_t decodeAt(std::string_view s, std::size_t i, char32_t& out) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    std::size_t next = i;
    UChar32 c = 0;
    U8_NEXT(bytes, next, s.size(), c);
    if (c < 0) return 0;
    out = static_cast<char32_t>(c);
    return next - i;
}

// True when the code point that ends at s[end-1] is white space; `start` gets its first byte.
bool whiteSpaceEndingAt(std::string_view s, std::size_t end, std::size_t& start) {
    // A code point takes at most four bytes: no need to look further back.
    const std::size_t window = std::min<std::size_t>(end, 4);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data() + (end - window));
    std::int32_t first = static_cast<std::int32_t>(window);
    UChar32 c = 0;
    U8_PREV(bytes, 0, first, c);
    if (c < 0) return false;
    start = end - window + static_cast<std::size_t>(first);
    return isWhiteSpaceOrNewline(static_cast<char32_t>(c));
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

bool isWellFormedUTF8(std::string_view s) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(s.data());
    std::size_t i = 0;
    while (i < s.size()) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, s.size(), c);
        if (c < 0) return false;
    }
    return true;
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
