/*
 * Compiles UTF-8 patterns with ICU and runs bounded searches over UTF-8 input. The factory builds
 * one compiled pattern; the first-match, all-match, count and replace calls all lead to scan,
 * which opens a Search around its own clone and turns ICU offsets into byte ranges. No match
 * position is kept between calls. A search that cannot be set up gives no matches, just like input
 * that contains none.
 */
#include "platform/foundation/RegularExpression.h"

#include <unicode/uregex.h>
#include <unicode/utext.h>

namespace tovik::platform {

namespace {

// Bounds of one search: the engine's step limit (roughly milliseconds of matching per match) and its
// backtracking memory. Beyond them the search ends instead of hanging or exhausting memory.
constexpr std::int32_t kTimeLimitSteps = 5000;
constexpr std::int32_t kStackLimitBytes = 64 * 1024 * 1024;

// Bits are translated one by one, so options combine freely: CaseInsensitive | AnchorsMatchLines
// (1 | 16 = 17) sets two ICU flags. Bits outside the enum are ignored.
std::uint32_t icuFlags(unsigned options) {
    std::uint32_t flags = 0;
    if (options & RegularExpression::CaseInsensitive) flags |= UREGEX_CASE_INSENSITIVE;
    if (options & RegularExpression::AllowCommentsAndWhitespace) flags |= UREGEX_COMMENTS;
    if (options & RegularExpression::IgnoreMetacharacters) flags |= UREGEX_LITERAL;
    if (options & RegularExpression::DotMatchesLineSeparators) flags |= UREGEX_DOTALL;
    if (options & RegularExpression::AnchorsMatchLines) flags |= UREGEX_MULTILINE;
    return flags;
}

// A clone of the compiled pattern set on a UTF-8 text (native indexes are byte offsets).
struct Search {
    URegularExpression* re = nullptr;
    UText* text = nullptr;
    bool ok = false;

    // The text is wrapped, not copied, so `input` must outlive the Search. An early return leaves
    // ok false, and the destructor still closes whatever was opened.
    Search(const URegularExpression* compiled, const std::string& input) {
        UErrorCode status = U_ZERO_ERROR;
        re = uregex_clone(compiled, &status);
        if (U_FAILURE(status)) return;
        text = utext_openUTF8(nullptr, input.data(), static_cast<int64_t>(input.size()), &status);
        if (U_FAILURE(status)) return;
        // ICU calls do nothing once status holds a failure, so a single check after these three
        // covers them all.
        uregex_setUText(re, text, &status);
        uregex_setTimeLimit(re, kTimeLimitSteps, &status);
        uregex_setStackLimit(re, kStackLimitBytes, &status);
        ok = U_SUCCESS(status);
    }
    ~Search() {
        if (re) uregex_close(re);
        if (text) utext_close(text);
    }
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;
};

}  // namespace

// `input` must be the string that was searched, since ranges are offsets into it. The location
// check keeps substr from throwing on a shorter string; a length that runs past the end is cut by
// substr.
std::string RegexMatch::stringAtIndex(const std::string& input, std::size_t i) const {
    TextRange r = rangeAtIndex(i);
    if (!r.found() || r.location > input.size()) return {};
    return input.substr(r.location, r.length);
}

RegularExpression::RegularExpression(std::string pattern, unsigned options, URegularExpression* compiled,
                                     std::size_t groups)
    : pattern_(std::move(pattern)), options_(options), compiled_(compiled), groups_(groups) {}

RegularExpression::~RegularExpression() {
    if (compiled_) uregex_close(compiled_);
}

std::shared_ptr<RegularExpression> RegularExpression::regularExpressionWithPattern(const std::string& pattern,
                                                                                  unsigned options,
                                                                                  std::string* error) {
    UErrorCode status = U_ZERO_ERROR;
    UText* text = utext_openUTF8(nullptr, pattern.data(), static_cast<int64_t>(pattern.size()), &status);
    UParseError parseError{};
    URegularExpression* compiled = nullptr;
    if (U_SUCCESS(status)) compiled = uregex_openUText(text, icuFlags(options), &parseError, &status);
    if (text) utext_close(text);
    if (U_FAILURE(status) || !compiled) {
        if (compiled) uregex_close(compiled);
        if (error) *error = u_errorName(status);
        return nullptr;
    }
    std::int32_t groups = uregex_groupCount(compiled, &status);
    // Without a usable count, matches carry range 0 alone, the whole match.
    if (U_FAILURE(status) || groups < 0) groups = 0;
    // The private constructor rules out make_shared. The new object takes ownership of `compiled`
    // and closes it in its destructor.
    return std::shared_ptr<RegularExpression>(
        new RegularExpression(pattern, options, compiled, static_cast<std::size_t>(groups)));
}

std::vector<RegexMatch> RegularExpression::scan(const std::string& input, std::size_t limit) const {
    std::vector<RegexMatch> matches;
    Search search(compiled_, input);
    if (!search.ok) return matches;
    // Each find resumes after the previous match, and ICU steps forward by itself after an empty
    // one, so a pattern that matches nothing, such as "x*", still reaches the end of the input.
    while (matches.size() < limit) {
        UErrorCode status = U_ZERO_ERROR;
        if (!uregex_findNext(search.re, &status) || U_FAILURE(status)) break;
        RegexMatch match;
        match.ranges.reserve(groups_ + 1);
        // Group 0 is the whole match, hence groups_ + 1 ranges. A group that took no part has
        // start -1 and still gets an entry, which keeps indexes equal to group numbers.
        for (std::size_t g = 0; g <= groups_; ++g) {
            std::int64_t start = uregex_start64(search.re, static_cast<std::int32_t>(g), &status);
            std::int64_t end = uregex_end64(search.re, static_cast<std::int32_t>(g), &status);
            if (U_FAILURE(status) || start < 0 || end < start) {
                match.ranges.push_back(TextRange{});
                // A failure left in status would make the ICU calls for the remaining groups
                // return at once.
                status = U_ZERO_ERROR;
            } else {
                match.ranges.push_back(TextRange{static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)});
            }
        }
        matches.push_back(std::move(match));
    }
    return matches;
}

std::optional<RegexMatch> RegularExpression::firstMatchInString(const std::string& input) const {
    auto found = scan(input, 1);
    if (found.empty()) return std::nullopt;
    return std::move(found.front());
}

std::vector<RegexMatch> RegularExpression::matchesInString(const std::string& input) const {
    // The largest size_t means no limit on the number of matches.
    return scan(input, static_cast<std::size_t>(-1));
}

std::size_t RegularExpression::numberOfMatchesInString(const std::string& input) const {
    return matchesInString(input).size();
}

std::string RegularExpression::stringByReplacingMatchesInString(const std::string& input,
                                                                const std::string& replacementTemplate) const {
    auto matches = matchesInString(input);
    if (matches.empty()) return input;
    std::string out;
    out.reserve(input.size());
    // End of the input already dealt with. Replacing digit runs in "a1b22c" by "#" gives matches
    // at 1 (length 1) and 3 (length 2): "a" is copied, copied becomes 2, "b" is copied, copied
    // becomes 5, and the tail "c" makes "a#b#c".
    std::size_t copied = 0;
    for (const auto& match : matches) {
        TextRange whole = match.range();
        out.append(input, copied, whole.location - copied);
        for (std::size_t i = 0; i < replacementTemplate.size(); ++i) {
            char c = replacementTemplate[i];
            if (c == '\\' && i + 1 < replacementTemplate.size()) {
                // The escaped character skips the "$" test, so a backslash before "$1" yields the
                // plain text "$1". A backslash or "$" at the very end of the template is copied as
                // it is.
                out.push_back(replacementTemplate[++i]);
            } else if (c == '$' && i + 1 < replacementTemplate.size() && replacementTemplate[i + 1] >= '0' &&
                       replacementTemplate[i + 1] <= '9') {
                // Longest run of digits that still names an existing group.
                std::size_t group = static_cast<std::size_t>(replacementTemplate[++i] - '0');
                // With 3 groups, "$12" stops at group 1, because 12 > 3, and the "2" is then
                // copied as text; with 12 groups it means group 12.
                while (i + 1 < replacementTemplate.size() && replacementTemplate[i + 1] >= '0' &&
                       replacementTemplate[i + 1] <= '9') {
                    std::size_t next = group * 10 + static_cast<std::size_t>(replacementTemplate[i + 1] - '0');
                    if (next > groups_) break;
                    group = next;
                    ++i;
                }
                // A first digit beyond the last group, or a group that took no part, adds nothing.
                out += match.stringAtIndex(input, group);
            } else {
                out.push_back(c);
            }
        }
        copied = whole.location + whole.length;
    }
    out.append(input, copied, std::string::npos);
    return out;
}

}  // namespace tovik::platform
