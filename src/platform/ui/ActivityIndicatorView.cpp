/*
 * Ties the spinner's visibility to its animating state: it is created hidden, starting shows it,
 * and stopping hides it again unless hidesWhenStopped is off. Drawing doesn't depend on that
 * state.
 */
#include "platform/ui/ActivityIndicatorView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* ActivityIndicatorView::staticClass() {
    static Class* cls = Runtime::registerClass("UIActivityIndicatorView", View::staticClass());
    return cls;
}

ActivityIndicatorView::ActivityIndicatorView(Rect frame) : View(frame) {
    setClass(staticClass());
    userInteractionEnabled_ = false;
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped) setHidden(true);
}

void ActivityIndicatorView::drawContent(GraphicsContext& ctx) {
    ctx.setStrokeColor(color);
    ctx.setLineWidth(2);
    ctx.beginPath();
    // The 2-wide stroke reaches 1 beyond the path, so an inset of 3 keeps it within the bounds; a
    // 20 by 20 frame gives a 14 by 14 ellipse.
    ctx.addEllipseInRect(bounds().insetBy(3, 3));
    ctx.strokePath();
}

}  // namespace tovik::platform
