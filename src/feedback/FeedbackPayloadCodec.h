#pragma once
// The scrambling of the feedback payloads, shared by the library and the local feedback service.
//
// Both payloads travel as Base64 text rotated by kRotationCount characters. The sender moves the
// first kRotationCount characters to the end; the reader moves the last kRotationCount characters
// back to the front. The form document travels in the URL-safe alphabet ("-", "_", trailing "="
// optional); the answers in the standard alphabet with padding.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tovik {

class FeedbackPayloadCodec {
public:
    // The same count for both directions and for the feedback service. A body must be longer than
    // this to count as an answer.
    static constexpr std::size_t kRotationCount = 6;

    // RFC 4648 Base64 of `bytes`. Standard alphabet with "=" padding, or URL-safe without padding.
    static std::string base64Encode(std::string_view bytes);
    static std::string base64URLEncode(std::string_view bytes);
    // Decodes either alphabet (the URL-safe and the standard characters are both accepted); the
    // trailing "=" may be missing. None for any other character, misplaced padding or a length no
    // Base64 text can have.
    static std::optional<std::string> base64Decode(std::string_view text);

    // The first kRotationCount characters moved to the end (texts not longer than the count are
    // returned unchanged).
    static std::string rotateForSending(std::string_view text);
    // The inverse: the last kRotationCount characters moved to the front.
    static std::string rotateForReading(std::string_view text);

    // The fetched body: longer than kRotationCount, rotated back, Base64 (URL-safe) decoded, and
    // valid UTF-8. None otherwise.
    static std::optional<std::string> decodeFormDocument(std::string_view body);
    // What the feedback service sends for a form document text.
    static std::string encodeFormDocument(std::string_view documentText);

    // The body of a submission for the answers' JSON text.
    static std::string encodeSubmission(std::string_view jsonText);
    // What the feedback service reads back from a submission body (none when it is not one).
    static std::optional<std::string> decodeSubmission(std::string_view body);

    // Whether `bytes` are well-formed UTF-8 (no overlong forms, no surrogates, nothing past U+10FFFF).
    static bool isValidUTF8(std::string_view bytes);
};

}  // namespace tovik
