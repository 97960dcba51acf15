#include "platform/net/PercentEncoding.h"

namespace tovik::platform {

PercentEncodingSet PercentEncodingSet::unreserved() {
    PercentEncodingSet set;
    for (int c = 'A'; c <= 'Z'; ++c) set.bytes_.set(static_cast<std::size_t>(c));
    for (int c = 'a'; c <= 'z'; ++c) set.bytes_.set(static_cast<std::size_t>(c));
    for (int c = '0'; c <= '9'; ++c) set.bytes_.set(static_cast<std::size_t>(c));
    return set.adding("-._~");
}

PercentEncodingSet PercentEncodingSet::visibleASCII() {
    PercentEncodingSet set;
    for (int c = 0x21; c <= 0x7E; ++c) set.bytes_.set(static_cast<std::size_t>(c));
    return set;
}

PercentEncodingSet PercentEncodingSet::adding(std::string_view characters) const {
    PercentEncodingSet set = *this;
    for (char c : characters) set.bytes_.set(static_cast<unsigned char>(c));
    return set;
}

PercentEncodingSet PercentEncodingSet::removing(std::string_view characters) const {
    PercentEncodingSet set = *this;
    for (char c : characters) set.bytes_.reset(static_cast<unsigned char>(c));
    return set;
}

std::string percentEncoded(std::string_view text, const PercentEncodingSet& allowed) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (allowed.contains(c)) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
    }
    return out;
}

}  // namespace tovik::platform
