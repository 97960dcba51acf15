#pragma once
// Line breaking shared by everything that shows more than one line of text (labels, text views).
//
// A text is laid out in paragraphs (a line break always starts a new line); a paragraph breaks into
// lines at the width: after the spaces that follow a word (they hang at the end of its line, so a
// line ends at a space or at its paragraph's end), between two letters of a script written without
// spaces (Chinese, Japanese, Korean), and, for a word wider than a whole line, between its letters
// (as many as fit, at least one). A line never starts or ends inside a multi-byte letter.
#include "TovikSDK/TovikExport.h"
#include <cstddef>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"

namespace tovik::platform {

// The bytes [start, end) of a UTF-8 text; the line break that ends a paragraph is not included.
struct TextLineRange {
    std::size_t start = 0;
    std::size_t end = 0;
    bool operator==(const TextLineRange&) const = default;
};

// The lines of `text` in `width` points of `font` (0 or less: only line breaks split). An empty
// text, and an empty paragraph, is one empty line. With `maxLines` above 0 the layout stops once it
// holds more than `maxLines` lines (the caller learns that the text goes on).
TOVIK_EXPORT std::vector<TextLineRange> wrapTextLines(const std::string& text, const Font& font, double width,
                                                      std::size_t maxLines = 0);

// The byte offset of the letter after the one at `position` (the text's size at its end).
TOVIK_EXPORT std::size_t nextCharacterBoundary(const std::string& text, std::size_t position);

// `text` shortened at a letter boundary so that it, followed by an ellipsis, fits in `width`
// points; spaces before the ellipsis are dropped. A text that needs no cut is still ended with the
// ellipsis (the caller cuts it because more text follows).
TOVIK_EXPORT std::string truncateWithEllipsis(const std::string& text, const Font& font, double width);

inline constexpr const char* kEllipsis = "\xE2\x80\xA6";

}  // namespace tovik::platform
