/*
 * Makes and checks compact HS256 tokens with OpenSSL's HMAC-SHA256. Signing encodes the header and
 * the claims, joins them with a dot and appends the encoded signature of that text. Verifying
 * splits the text again and gives out the claims once the algorithm and the signature have been
 * checked. Both directions share the HMAC and the Base64URL pair, and no state is kept beyond the
 * encoded header.
 */
#include "core/JWTSigner.h"

#include <array>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/foundation/Base64.h"
#include "platform/foundation/JSONSerialization.h"

namespace tovik {

namespace {

// The header every token of this module carries, in its encoded form.
const std::string& encodedHeader() {
    static const std::string header = JWTSigner::base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
    return header;
}

}  // namespace

std::string JWTSigner::base64UrlEncode(std::string_view bytes) { return platform::Base64::encodeURLSafe(bytes, false); }

std::optional<std::string> JWTSigner::base64UrlDecode(std::string_view text) {
    // Leftover bits must be zero so that a byte string has a single spelling: "QQ" decodes to "A",
    // while "QR", which differs only in the four unused bits, is refused.
    return platform::Base64::decode(text, {platform::Base64::Alphabet::URLSafe, platform::Base64::Padding::Forbidden,
                                           /*leftoverBitsMustBeZero=*/true});
}

std::optional<std::string> JWTSigner::hmacSha256(std::string_view key, std::string_view message) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    std::size_t length = 0;
    // A zero-length key is a valid HMAC key; OpenSSL wants a non-null pointer for it.
    static const unsigned char kEmpty = 0;
    const void* keyBytes = key.empty() ? static_cast<const void*>(&kEmpty) : static_cast<const void*>(key.data());
    if (EVP_Q_mac(nullptr, "HMAC", nullptr, "SHA256", nullptr, keyBytes, key.size(),
                  reinterpret_cast<const unsigned char*>(message.data()), message.size(), digest.data(), digest.size(),
                  &length) == nullptr ||
        length != 32) {
        return std::nullopt;
    }
    // The length is passed because the digest is raw bytes and may hold zeros, at which a C string
    // would end.
    return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

std::string JWTSigner::sign(const nlohmann::json& claims, std::string_view key) {
    if (!claims.is_object()) return {};
    std::string claimsText;
    try {
        claimsText = claims.dump();
    } catch (const nlohmann::json::exception&) {
        return {};  // text that is not valid UTF-8
    }
    std::string signingInput = encodedHeader();
    signingInput += '.';
    signingInput += base64UrlEncode(claimsText);
    const auto signature = hmacSha256(key, signingInput);
    if (!signature) return {};
    signingInput += '.';
    signingInput += base64UrlEncode(*signature);
    return signingInput;
}

std::optional<nlohmann::json> JWTSigner::verify(std::string_view token, std::string_view key) {
    const auto firstDot = token.find('.');
    if (firstDot == std::string_view::npos) return std::nullopt;
    const auto secondDot = token.find('.', firstDot + 1);
    if (secondDot == std::string_view::npos || token.find('.', secondDot + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    const auto headerPart = token.substr(0, firstDot);
    // For "aa.bbb.cc" the dots are at 2 and 6, so the claims are the 3 characters from index 3.
    const auto claimsPart = token.substr(firstDot + 1, secondDot - firstDot - 1);
    const auto signaturePart = token.substr(secondDot + 1);

    const auto headerText = base64UrlDecode(headerPart);
    const auto claimsText = base64UrlDecode(claimsPart);
    const auto signature = base64UrlDecode(signaturePart);
    if (!headerText || !claimsText || !signature) return std::nullopt;

    const auto parsedHeader = platform::JSONSerialization::JSONObjectWithData(*headerText);
    if (!parsedHeader || !parsedHeader->is_object()) return std::nullopt;
    const auto& header = *parsedHeader;
    const auto alg = header.find("alg");
    // The type is tested before get, which throws on a value that is not a string.
    if (alg == header.end() || !alg->is_string() || alg->get<std::string>() != "HS256") return std::nullopt;

    // The signature covers the text as received. Serializing the parsed JSON again could change
    // spacing or key order and so give a different HMAC.
    const auto expected = hmacSha256(key, token.substr(0, secondDot));
    // The sizes are compared first because CRYPTO_memcmp reads expected->size() bytes from both
    // buffers.
    if (!expected || signature->size() != expected->size() ||
        CRYPTO_memcmp(signature->data(), expected->data(), expected->size()) != 0) {
        return std::nullopt;
    }
    auto claims = platform::JSONSerialization::JSONObjectWithData(*claimsText);
    if (!claims || !claims->is_object()) return std::nullopt;
    return claims;
}

}  // namespace tovik
