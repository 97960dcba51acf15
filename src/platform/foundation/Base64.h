#pragma once
// Base64 (RFC 4648) in the standard alphabet ("+/", padded with "=") or the URL-safe one ("-_", with
// or without padding). The decoder takes the rules of its road as a parameter: which alphabet, what
// padding, and whether the bits left over by the last character must be zero.
#include "TovikSDK/TovikExport.h"
#include <optional>
#include <string>
#include <string_view>

namespace tovik::platform {

struct TOVIK_EXPORT Base64 {
    enum class Alphabet {
        Standard,  // "+/"
        URLSafe,   // "-_"
        Either,    // both, even mixed in one text
    };
    enum class Padding {
        Forbidden,  // no "=" at all
        Optional,   // none, or exactly what the last group needs
        MayBeShort, // none, or fewer "=" than the last group needs ("ab=" as "ab==")
    };
    struct DecodeRules {
        Alphabet alphabet = Alphabet::Standard;
        Padding padding = Padding::Optional;
        bool leftoverBitsMustBeZero = false;  // refuse a text no encoder writes ("QR" for "A")
    };

    static std::string encode(std::string_view bytes);                      // standard, padded
    static std::string encodeURLSafe(std::string_view bytes, bool padded);  // URL-safe
    // None for a character outside the alphabet (white space included), padding the rules refuse or
    // that stands anywhere but at the end, or a length no encoding has (one character past a group).
    static std::optional<std::string> decode(std::string_view text, const DecodeRules& rules);
};

}  // namespace tovik::platform
