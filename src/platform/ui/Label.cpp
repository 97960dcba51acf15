#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/TextLayout.h"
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

std::vector<std::string> Label::linesForSize(double width, long maxLines) const {
    if (!text_ || text_->empty()) return {};
    long limit = numberOfLines > 0 ? numberOfLines : 0;
    if (maxLines > 0) limit = limit > 0 ? std::min(limit, maxLines) : maxLines;
    if (layout_.width == width && layout_.maxLines == limit && layout_.font == font && layout_.text == *text_)
        return layout_.lines;

    const std::string& t = *text_;
    const auto ranges = wrapTextLines(t, font, width, static_cast<std::size_t>(limit));
    std::vector<std::string> lines;
    auto trimmed = [&](const TextLineRange& r) {
        std::string s = t.substr(r.start, r.end - r.start);
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    };
    const std::size_t shown = limit > 0 ? std::min(ranges.size(), static_cast<std::size_t>(limit)) : ranges.size();
    for (std::size_t i = 0; i + 1 < shown; ++i) lines.push_back(trimmed(ranges[i]));
    if (shown > 0) {
        if (shown < ranges.size() && width > 0) {
            // More text than lines: the last line takes the rest of its paragraph, cut with an ellipsis.
            const std::size_t from = ranges[shown - 1].start;
            std::size_t to = t.find('\n', from);
            if (to == std::string::npos) to = t.size();
            lines.push_back(truncateWithEllipsis(t.substr(from, to - from), font, width));
        } else {
            lines.push_back(trimmed(ranges[shown - 1]));
        }
    }
    layout_ = Layout{t, font, width, limit, lines};
    return lines;
}

std::vector<std::string> Label::linesForWidth(double width) const { return linesForSize(width, 0); }

double Label::heightForWidth(double width) const {
    return static_cast<double>(linesForWidth(width).size()) * font.lineHeight();
}

Size Label::intrinsicContentSize() const {
    if (!text_ || text_->empty()) return {0, 0};
    const auto lines = linesForWidth(0);
    double widest = 0;
    for (const auto& line : lines) widest = std::max(widest, font.sizeOfText(line).width);
    if (lines.size() <= 1) return {widest, font.sizeOfText(*text_).height};
    return {widest, static_cast<double>(lines.size()) * font.lineHeight()};
}

void Label::drawContent(GraphicsContext& ctx) {
    if (!text_ || text_->empty()) return;
    const Rect b = bounds();
    // No more lines than the height holds (always one).
    const double lineHeight = font.lineHeight();
    const long fitting = std::max(1L, static_cast<long>(std::floor(b.size.height / lineHeight + 1e-6)));
    auto lines = linesForWidth(b.size.width);
    if (static_cast<long>(lines.size()) > fitting) lines = linesForSize(b.size.width, fitting);
    if (lines.empty()) return;
    const double blockHeight =
        lines.size() == 1 ? font.sizeOfText(lines.front()).height : static_cast<double>(lines.size()) * lineHeight;
    double y = b.origin.y + (b.size.height - blockHeight) / 2;
    ctx.saveGState();
    ctx.clipToRect(b);
    for (const auto& line : lines) {
        const Size s = font.sizeOfText(line);
        double x = b.origin.x;
        if (textAlignment == TextAlignment::Center) x += (b.size.width - s.width) / 2;
        else if (textAlignment == TextAlignment::Right) x += b.size.width - s.width;
        ctx.drawText(line, {x, y}, font, textColor);
        y += lineHeight;
    }
    ctx.restoreGState();
}

void Label::describeProperties(std::vector<std::string>& parts) const {
    // A missing text and an empty one print the same.
    parts.push_back("text = '" + text_.value_or("") + "'");
    parts.push_back("opaque = NO");
}

}  // namespace tovik::platform
