/*
 * Flips between on and off with a tap and draws itself as a track with a round knob, both sized
 * from the height of the bounds.
 */
#include "platform/ui/Switch.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* Switch::staticClass() {
    static Class* cls = Runtime::registerClass("UISwitch", Control::staticClass());
    return cls;
}

Switch::Switch(Rect frame) : Control(frame) { setClass(staticClass()); }

void Switch::didTapInside(Point) {
    // Changed before the actions are sent, so their handlers see the new state.
    on_ = !on_;
    sendActionsForControlEvents(kControlEventValueChanged);
}

void Switch::drawContent(GraphicsContext& ctx) {
    Rect b = bounds();
    ctx.setFillColor(on_ ? onTintColor : Color::grayColor(0.9));
    ctx.beginPath();
    BezierPath::pathWithRoundedRect(b, b.size.height / 2).appendTo(ctx);
    ctx.fillPath();
    // Leaves 2 points around the knob: at 51 by 31 it is 27 across and starts at x 2 when off, 22
    // when on.
    double d = b.size.height - 4;
    ctx.setFillColor(Color::whiteColor());
    ctx.beginPath();
    ctx.addEllipseInRect(Rect(on_ ? b.maxX() - d - 2 : b.minX() + 2, b.minY() + 2, d, d));
    ctx.fillPath();
}

}  // namespace tovik::platform
