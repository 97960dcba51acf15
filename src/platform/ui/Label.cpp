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

void Label::drawContent(GraphicsContext& ctx) {
    if (!text_ || text_->empty()) return;
    Rect b = bounds();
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
    parts.push_back("text = '" + text_.value_or("") + "'");
    parts.push_back("opaque = NO");
}

}  // namespace tovik::platform
