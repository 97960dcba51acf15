/*
 * Keeps a finger's current and previous positions in window coordinates and converts them only
 * when a view asks, so one touch can answer for views anywhere in the hierarchy.
 */
#include "platform/ui/Touch.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

Class* Touch::staticClass() {
    static Class* cls = Runtime::registerClass("UITouch", Object::staticClass());
    return cls;
}

Touch::Touch() { setClass(staticClass()); }

void Touch::setWindow(const std::shared_ptr<Window>& w) { window_ = w; }

void Touch::setLocationInWindow(Point p) {
    // The old position must be saved before it is overwritten; the pair gives the distance of the
    // last step.
    previous_ = location_;
    location_ = p;
}

namespace {
Point fromWindow(const std::shared_ptr<Window>& window, const View* view, Point p) {
    if (!view) return p;
    if (window) return view->convertPointFromView(p, window.get());
    // Without a window, p is taken to be in the coordinates of the view's top-most ancestor.
    return view->convertPointFromView(p, nullptr);
}
}  // namespace

Point Touch::locationInView(const View* view) const { return fromWindow(window(), view, location_); }

Point Touch::previousLocationInView(const View* view) const { return fromWindow(window(), view, previous_); }

std::string Touch::description() const {
    // Indexed by the phase's number, so the order must match TouchPhase.
    static const char* names[] = {"Began", "Moved", "Stationary", "Ended", "Cancelled"};
    return describe("phase: " + std::string(names[static_cast<int>(phase_)]) + " tap count: " + std::to_string(tapCount_) +
                    " location in window: " + toString(location_));
}

}  // namespace tovik::platform
