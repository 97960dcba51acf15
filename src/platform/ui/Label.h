#pragma once
// A line (or lines) of text. Labels take no touches by default. Their description holds the text as
// "text = '...'".
//
// The text is laid out as the shared line breaking does it (line breaks kept, words wrapped within
// the width, an over-long word broken between letters); at most numberOfLines lines (0: any
// number), and no more than the label's height holds: when text is left over, the last line shown
// ends with an ellipsis. Measuring (linesForWidth, heightForWidth) and drawing are one layout, so a
// label as high as heightForWidth shows every line it measured.
#include "TovikSDK/TovikExport.h"
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/View.h"

namespace tovik::platform {

enum class TextAlignment { Left = 0, Center = 1, Right = 2, Justified = 3, Natural = 4 };

class TOVIK_EXPORT Label : public View {
public:
    explicit Label(Rect frame = Rect());
    static Class* staticClass();

    const std::optional<std::string>& text() const { return text_; }
    void setText(std::optional<std::string> text);
    Font font = Font::systemFont(17);
    Color textColor = Color::blackColor();
    TextAlignment textAlignment = TextAlignment::Natural;
    long numberOfLines = 1;

    // The lines as drawn in `width` points (spaces at their ends dropped, the last one ended with an
    // ellipsis when the text goes on).
    std::vector<std::string> linesForWidth(double width) const;
    double heightForWidth(double width) const;
    // The same layout with at most `maxLines` lines (0: numberOfLines alone limits).
    std::vector<std::string> linesForSize(double width, long maxLines) const;

    Size intrinsicContentSize() const override;
    void drawContent(GraphicsContext& context) override;

protected:
    void describeProperties(std::vector<std::string>& parts) const override;

private:
    std::optional<std::string> text_;
    // The last layout and what it was made for: frames draw the same labels again and again.
    struct Layout {
        std::string text;
        Font font;
        double width = -1;
        long maxLines = -1;
        std::vector<std::string> lines;
    };
    mutable Layout layout_;
};

}  // namespace tovik::platform
