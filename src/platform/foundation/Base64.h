#pragma once
// Base64 encoding (RFC 4648) in the standard alphabet ("+/", padded with "=") or the URL-safe one
// ("-_", with or without padding). Decoders stay with their callers: each road has its own rule for
// what it accepts.
#include "TovikSDK/TovikExport.h"
#include <string>
#include <string_view>

namespace tovik::platform {

struct TOVIK_EXPORT Base64 {
    static std::string encode(std::string_view bytes);                      // standard, padded
    static std::string encodeURLSafe(std::string_view bytes, bool padded);  // URL-safe
};

}  // namespace tovik::platform
