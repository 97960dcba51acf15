#pragma once
// The form id text that the app passes to open a feedback form, and the numbers taken from it.
#include <cstdint>
#include <string_view>

namespace tovik {

class FeedbackFormId {
public:
    // The text's 32-bit integer value, read as the platform reads one: leading white space (line
    // breaks and the Unicode spaces included) is skipped, then an optional "+" or "-", then decimal
    // digits as far as they go; whatever follows is ignored. A value beyond the 32-bit range
    // saturates at its bound; a text that does not begin with a number gives 0.
    static std::int32_t intValue(std::string_view text);

    // Whether an instance's `projectId` is the form the text names: the whole 64-bit number against
    // the text's 32-bit value widened with its sign ("-1" matches -1; "abc" matches 0).
    static bool matchesProjectId(std::string_view text, std::int64_t projectId);
};

}  // namespace tovik
