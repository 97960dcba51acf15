/*
 * Measures, wraps and draws a text in one font and colour. linesForWidth() does the wrapping for
 * both heightForWidth() and multi-line drawing, so the measured height and the drawn lines agree
 * for the same width. Single-line labels are drawn directly, without wrapping.
 */
#include "platform/ui/Label.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* Label::staticClass() {
    static Class* cls = Runtime::registerClass("UILabel", View::staticClass());
    return cls;
}

Label::Label(Rect frame) : View(frame) {
    setClass(staticClass());
    userInteractionEnabled_ = false;
    setOpaque(false);
}

void Label::setText(std::optional<std::string> text) {
    text_ = std::move(text);
    setNeedsLayout();
}

Size Label::intrinsicContentSize() const {
    if (!text_ || text_->empty()) return {0, 0};
    return font.sizeOfText(*text_);
}

std::vector<std::string> Label::linesForWidth(double width) const {
    std::vector<std::string> lines;
    if (!text_ || text_->empty()) return lines;
    // A width of zero or less can't be wrapped to, so the text stays whole.
    if (numberOfLines == 1 || width <= 0) return {*text_};
    // Word wrap at spaces; a word longer than the width stands on its own line.
    std::string line;
    std::size_t from = 0;
    const std::string& t = *text_;
    // The end of the text acts as a last space, and stepping past it ends the loop. With
    // characters 10 wide and a width of 50, "aa bbb c" first tries "aa bbb" at 60, so "aa" is
    // pushed; "bbb c" is exactly 50 and stays together.
    while (from <= t.size()) {
        std::size_t space = t.find(' ', from);
        if (space == std::string::npos) space = t.size();
        std::string word = t.substr(from, space - from);
        std::string candidate = line.empty() ? word : line + " " + word;
        // The check for an empty line lets an overlong word through, and keeps an empty line from
        // being pushed before it.
        if (!line.empty() && font.sizeOfText(candidate).width > width) {
            lines.push_back(line);
            line = word;
        } else {
            line = candidate;
        }
        from = space + 1;
    }
    if (!line.empty()) lines.push_back(line);
    // Zero or less means no limit. Lines over the limit are dropped without an ellipsis.
    if (numberOfLines > 0 && static_cast<long>(lines.size()) > numberOfLines) lines.resize(static_cast<std::size_t>(numberOfLines));
    return lines;
}

double Label::heightForWidth(double width) const {
    return static_cast<double>(linesForWidth(width).size()) * font.lineHeight();
}

void Label::drawContent(GraphicsContext& ctx) {
    if (!text_ || text_->empty()) return;
    Rect b = bounds();
    if (numberOfLines != 1) {
        const auto lines = linesForWidth(b.size.width);
        // Centres the block vertically: two lines of 20 in a height of 100 start 30 down. A block
        // taller than the bounds starts above them, and the clip cuts it at top and bottom.
        double y = b.origin.y + (b.size.height - static_cast<double>(lines.size()) * font.lineHeight()) / 2;
        ctx.saveGState();
        ctx.clipToRect(b);
        for (const auto& line : lines) {
            Size s = font.sizeOfText(line);
            double x = b.origin.x;
            // Each line is aligned by its own width; other alignments start at the left edge.
            if (textAlignment == TextAlignment::Center) x += (b.size.width - s.width) / 2;
            else if (textAlignment == TextAlignment::Right) x += b.size.width - s.width;
            ctx.drawText(line, {x, y}, font, textColor);
            y += font.lineHeight();
        }
        ctx.restoreGState();
        return;
    }
    Size s = font.sizeOfText(*text_);
    double x = b.origin.x;
    if (textAlignment == TextAlignment::Center) x += (b.size.width - s.width) / 2;
    else if (textAlignment == TextAlignment::Right) x += b.size.width - s.width;
    double y = b.origin.y + (b.size.height - s.height) / 2;
    ctx.saveGState();
    ctx.clipToRect(b);
    ctx.drawText(*text_, {x, y}, font, textColor);
    ctx.restoreGState();
}

void Label::describeProperties(std::vector<std::string>& parts) const {
    // A missing text and an empty one print the same.
    parts.push_back("text = '" + text_.value_or("") + "'");
    parts.push_back("opaque = NO");
}

}  // namespace tovik::platform
