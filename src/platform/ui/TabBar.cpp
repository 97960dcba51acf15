/*
 * Draws one centred title per item in equal-width slots and turns the end of a touch into a slot
 * index for onSelect. The selection isn't changed here: the owner of the callback does that, and
 * drawing just compares each item with the one last set.
 */
#include "platform/ui/TabBar.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Touch.h"

namespace tovik::platform {

Class* TabBar::staticClass() {
    static Class* cls = Runtime::registerClass("UITabBar", View::staticClass());
    return cls;
}

TabBar::TabBar(Rect frame) : View(frame) {
    setClass(staticClass());
    setBackgroundColor(Color::fromBytes(248, 248, 248));
}

void TabBar::touchesEnded(const TouchSet& touches, Event*) {
    if (touches.empty() || items_.empty()) return;
    Point p = touches.front()->locationInView(this);
    if (!bounds().containsPoint(p)) return;
    // With a width of 390 and 3 items a slot is 130 wide, so x = 200 gives index 1. The check
    // below drops an index equal to the item count.
    auto index = static_cast<std::size_t>((p.x - bounds().minX()) / (bounds().size.width / items_.size()));
    if (index < items_.size() && onSelect) onSelect(index);
}

void TabBar::drawContent(GraphicsContext& ctx) {
    if (items_.empty()) return;
    double w = bounds().size.width / items_.size();
    Font f = Font::systemFont(10);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        std::string t = items_[i]->title().value_or("");
        Size s = f.sizeOfText(t);
        Color c = items_[i] == selected_.lock() ? Color::systemBlueColor() : Color::grayColor();
        ctx.drawText(t, {bounds().minX() + i * w + (w - s.width) / 2, bounds().minY() + 30}, f, c);
    }
}

}  // namespace tovik::platform
