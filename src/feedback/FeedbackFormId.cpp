/*
 * Reads a form id text as a 32-bit number and compares it with a 64-bit project id.
 */
#include "feedback/FeedbackFormId.h"

#include <limits>
#include <string>

#include "core/StringUtilities.h"

namespace tovik {

std::int32_t FeedbackFormId::intValue(std::string_view text) {
    // Trimming with a sentinel appended removes the leading white space only.
    std::string rest = trimWhiteSpacesAndNewLines(std::string(text) + "#");
    // Takes the sentinel off again. Blank text still leaves "#" after trimming, so there is a
    // character to remove.
    rest.pop_back();

    std::size_t i = 0;
    bool negative = false;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) {
        negative = rest[i] == '-';
        ++i;
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    std::int64_t value = 0;  // kept within [kMin, kMax]
    for (; i < rest.size() && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        const int digit = rest[i] - '0';
        value = negative ? value * 10 - digit : value * 10 + digit;
        // Clamping after each digit keeps the next multiplication far inside 64 bits, however long
        // the text: "99999999999" stays at 2147483647.
        if (value > kMax) value = kMax;
        if (value < kMin) value = kMin;
    }
    return static_cast<std::int32_t>(value);
}

bool FeedbackFormId::matchesProjectId(std::string_view text, std::int64_t projectId) {
    return projectId == static_cast<std::int64_t>(intValue(text));
}

}  // namespace tovik
