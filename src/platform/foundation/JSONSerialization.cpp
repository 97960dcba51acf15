/*
 * Counts bracket depth in one pass over the raw text and passes the text to the nlohmann parser
 * only when that depth is within the limit; either refusal comes back as nullopt with an optional
 * message.
 */
#include "platform/foundation/JSONSerialization.h"

namespace tovik::platform {

std::size_t JSONSerialization::nestingDepth(std::string_view text, std::size_t limit) {
    std::size_t depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\') {
                ++i;  // the escaped character cannot end the string
            } else if (c == '"') {
                inString = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                // With limit 2, "[[[" returns 3 at the third bracket, while "[][]" gives 1 because
                // each closing bracket lowers the depth again.
                if (++depth > deepest) {
                    deepest = depth;
                    if (deepest > limit) return deepest;
                }
                break;
            case ']':
            case '}':
                // A stray closing bracket must not wrap the unsigned depth around to a huge value.
                if (depth > 0) --depth;
                break;
            default:
                break;
        }
    }
    return deepest;
}

std::optional<nlohmann::json> JSONSerialization::JSONObjectWithData(std::string_view text, std::string* error) {
    if (nestingDepth(text) > kMaximumNestingDepth) {
        if (error) *error = "JSON text nested more than " + std::to_string(kMaximumNestingDepth) + " levels deep";
        return std::nullopt;
    }
    // With exceptions off, bad input yields a discarded value instead of a throw.
    auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
        if (error) *error = "The data couldn't be read because it isn't in the correct format.";
        return std::nullopt;
    }
    return parsed;
}

}  // namespace tovik::platform
