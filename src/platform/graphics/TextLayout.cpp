#include "platform/graphics/TextLayout.h"

namespace tovik::platform {

namespace {

bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The code point of the letter at `position` (0 for a malformed sequence).
char32_t codePointAt(const std::string& text, std::size_t position, std::size_t next) {
    const auto lead = static_cast<unsigned char>(text[position]);
    const std::size_t length = next - position;
    if (lead < 0x80) return lead;
    char32_t cp = 0;
    if (length == 2 && (lead & 0xE0) == 0xC0) cp = lead & 0x1F;
    else if (length == 3 && (lead & 0xF0) == 0xE0) cp = lead & 0x0F;
    else if (length == 4 && (lead & 0xF8) == 0xF0) cp = lead & 0x07;
    else return 0;
    for (std::size_t i = position + 1; i < next; ++i) cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
    return cp;
}

// Letters of scripts written without spaces between words: a line may break before and after each.
bool breaksAroundLetter(char32_t cp) {
    return (cp >= 0x2E80 && cp <= 0x9FFF) ||    // CJK radicals, punctuation, kana, unified ideographs
           (cp >= 0xAC00 && cp <= 0xD7AF) ||    // Hangul syllables
           (cp >= 0xF900 && cp <= 0xFAFF) ||    // compatibility ideographs
           (cp >= 0xFF00 && cp <= 0xFFEF) ||    // full-width forms
           (cp >= 0x20000 && cp <= 0x3FFFF);    // supplementary ideographs
}

}  // namespace

std::size_t nextCharacterBoundary(const std::string& text, std::size_t position) {
    if (position >= text.size()) return text.size();
    std::size_t next = position + 1;
    while (next < text.size() && isContinuation(text[next])) ++next;
    return next;
}

std::vector<TextLineRange> wrapTextLines(const std::string& text, const Font& font, double width, std::size_t maxLines) {
    std::vector<TextLineRange> lines;
    auto full = [&] { return maxLines > 0 && lines.size() > maxLines; };
    auto widthOf = [&](std::size_t from, std::size_t to) {
        return to <= from ? 0.0 : font.sizeOfText(text.substr(from, to - from)).width;
    };
    auto fits = [&](std::size_t from, std::size_t to) { return width <= 0 || widthOf(from, to) <= width; };
    auto wide = [&](std::size_t p) { return breaksAroundLetter(codePointAt(text, p, nextCharacterBoundary(text, p))); };
    // The end of the next piece that may not be broken: the spaces before a word and the word, where
    // a letter of a script without spaces is a word of its own.
    auto pieceEnd = [&](std::size_t p, std::size_t paragraphEnd) {
        while (p < paragraphEnd && text[p] == ' ') ++p;
        if (p < paragraphEnd && wide(p)) return nextCharacterBoundary(text, p);
        while (p < paragraphEnd && text[p] != ' ' && !wide(p)) p = nextCharacterBoundary(text, p);
        return p;
    };

    std::size_t paragraph = 0;
    while (!full()) {
        std::size_t paragraphEnd = text.find('\n', paragraph);
        if (paragraphEnd == std::string::npos) paragraphEnd = text.size();
        if (paragraph == paragraphEnd) lines.push_back({paragraph, paragraphEnd});
        std::size_t lineStart = paragraph;
        std::size_t fitted = paragraph;  // the end of the last piece that fits on the line
        while (lineStart < paragraphEnd && !full()) {
            const std::size_t end = pieceEnd(fitted, paragraphEnd);
            if (fits(lineStart, end)) {
                fitted = end;
                if (end == paragraphEnd) {
                    lines.push_back({lineStart, paragraphEnd});
                    lineStart = paragraphEnd;
                }
                continue;
            }
            if (fitted > lineStart) {
                // The piece goes to the next line; the spaces before it hang at the end of this one.
                std::size_t next = fitted;
                while (next < paragraphEnd && text[next] == ' ') ++next;
                lines.push_back({lineStart, next});
                lineStart = fitted = next;
                continue;
            }
            // A word wider than the line: as many letters as fit, at least one.
            std::size_t cut = lineStart;
            while (cut < end) {
                const std::size_t next = nextCharacterBoundary(text, cut);
                if (cut > lineStart && !fits(lineStart, next)) break;
                cut = next;
            }
            lines.push_back({lineStart, cut});
            lineStart = fitted = cut;
        }
        if (paragraphEnd >= text.size()) break;
        paragraph = paragraphEnd + 1;
    }
    return lines;
}

std::string truncateWithEllipsis(const std::string& text, const Font& font, double width) {
    auto withEllipsis = [&](std::size_t end) {
        std::string s = text.substr(0, end);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s + kEllipsis;
    };
    if (width <= 0) return withEllipsis(text.size());
    // The longest prefix that fits with the ellipsis (widths grow with the prefix).
    std::size_t best = 0;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t next = nextCharacterBoundary(text, p);
        if (font.sizeOfText(withEllipsis(next)).width > width) break;
        best = next;
        p = next;
    }
    return withEllipsis(best);
}

}  // namespace tovik::platform
