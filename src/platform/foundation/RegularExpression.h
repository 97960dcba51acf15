#pragma once
// Regular expressions on ICU (the platform's own engine; its backtracking lives on the heap, so long
// input cannot overflow the thread's stack as std::regex does).
//
// Text is UTF-8. Every range is in BYTES of the UTF-8 input: `location` is the offset of the first
// byte, `length` the number of bytes; a capture group that took no part in a match has location
// TextRange::npos and length 0. A match that cannot complete within the engine's step limit (a
// pathological pattern on hostile input) or its backtracking memory ends the search: the matches
// found before it are returned.
#include "TovikSDK/TovikExport.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct URegularExpression;

namespace tovik::platform {

struct TOVIK_EXPORT TextRange {
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    std::size_t location = npos;
    std::size_t length = 0;
    bool found() const { return location != npos; }
    bool operator==(const TextRange&) const = default;
};

// One match: ranges[0] is the whole match, ranges[i] capture group i.
struct TOVIK_EXPORT RegexMatch {
    std::vector<TextRange> ranges;
    TextRange range() const { return ranges.empty() ? TextRange{} : ranges[0]; }
    std::size_t numberOfRanges() const { return ranges.size(); }
    TextRange rangeAtIndex(std::size_t i) const { return i < ranges.size() ? ranges[i] : TextRange{}; }
    // The text of range i within `input` (empty when the group did not take part).
    std::string stringAtIndex(const std::string& input, std::size_t i) const;
};

class TOVIK_EXPORT RegularExpression {
public:
    enum Option : unsigned {
        CaseInsensitive = 1u << 0,
        AllowCommentsAndWhitespace = 1u << 1,
        IgnoreMetacharacters = 1u << 2,
        DotMatchesLineSeparators = 1u << 3,
        AnchorsMatchLines = 1u << 4,
    };

    // Null when the pattern is not valid (`error` then names the ICU error).
    static std::shared_ptr<RegularExpression> regularExpressionWithPattern(const std::string& pattern,
                                                                           unsigned options = 0,
                                                                           std::string* error = nullptr);
    ~RegularExpression();
    RegularExpression(const RegularExpression&) = delete;
    RegularExpression& operator=(const RegularExpression&) = delete;

    const std::string& pattern() const { return pattern_; }
    unsigned options() const { return options_; }
    std::size_t numberOfCaptureGroups() const { return groups_; }

    std::optional<RegexMatch> firstMatchInString(const std::string& input) const;
    std::vector<RegexMatch> matchesInString(const std::string& input) const;
    std::size_t numberOfMatchesInString(const std::string& input) const;
    // Replaces every match with `replacementTemplate`, where "$n" is capture group n (as many digits as
    // name an existing group) and a backslash takes the next character literally.
    std::string stringByReplacingMatchesInString(const std::string& input, const std::string& replacementTemplate) const;

private:
    RegularExpression(std::string pattern, unsigned options, URegularExpression* compiled, std::size_t groups);
    std::vector<RegexMatch> scan(const std::string& input, std::size_t limit) const;

    std::string pattern_;
    unsigned options_;
    URegularExpression* compiled_;  // never matched on directly: each search works on a clone
    std::size_t groups_;
};

}  // namespace tovik::platform
