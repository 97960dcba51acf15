#pragma once
// Signed tokens (JSON Web Tokens in the compact JWS form) with HS256: a header
// {"alg":"HS256","typ":"JWT"}, the caller's claims, and an HMAC-SHA256 signature over
// "<header>.<claims>", each part Base64URL-encoded without padding.
//
// One module for every road that signs or checks a token; each road brings its own claims and key.
// Tokens and keys are secrets: nothing here logs them.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tovik {

class JWTSigner {
public:
    // The token for `claims` (a JSON object) signed with the UTF-8 bytes of `key`; "" when it
    // cannot be made (claims not an object, text that is not valid UTF-8, a failing HMAC).
    static std::string sign(const nlohmann::json& claims, std::string_view key);

    // The claims of `token` when it has exactly three parts, its header names "HS256" (any other
    // algorithm, "none" included, is refused), its signature matches `key` (compared in constant
    // time) and its claims are a JSON object; none otherwise.
    static std::optional<nlohmann::json> verify(std::string_view token, std::string_view key);

    // Base64URL without padding, and its strict inverse (none on a character outside the alphabet,
    // on padding, or on a length that no encoding yields).
    static std::string base64UrlEncode(std::string_view bytes);
    static std::optional<std::string> base64UrlDecode(std::string_view text);

    // HMAC-SHA256 of `message` with `key` (32 raw bytes); none when the digest cannot be computed.
    static std::optional<std::string> hmacSha256(std::string_view key, std::string_view message);
};

}  // namespace tovik
