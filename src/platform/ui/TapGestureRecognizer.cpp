/*
 * Recognises a tap by following the touches from the first finger down to the last one up. Too
 * many fingers or too much movement sets failed_, and the final lift reports the tap if nothing
 * failed, then resets for the next try.
 */
#include "platform/ui/TapGestureRecognizer.h"

#include <cmath>

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* TapGestureRecognizer::staticClass() {
    static Class* cls = Runtime::registerClass("UITapGestureRecognizer", GestureRecognizer::staticClass());
    return cls;
}

TapGestureRecognizer::TapGestureRecognizer() { setClass(staticClass()); }

void TapGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    if (!isEnabled()) return;
    GestureRecognizer::touchesBegan(touches, event);
    // Keeps the peak, because fingers may lift one by one and touches_ is empty when the tap is
    // judged.
    maxTouches_ = std::max(maxTouches_, touches_.size());
    if (touches_.size() == touches.size()) start_ = locationInView(nullptr);
    if (maxTouches_ > numberOfTouchesRequired) failed_ = true;
}

void TapGestureRecognizer::touchesMoved(const TouchSet&, Event*) {
    Point p = locationInView(nullptr);
    // A shift of (6, 8) is exactly 10 and still passes; (8, 8) is about 11.3 and fails.
    if (std::hypot(p.x - start_.x, p.y - start_.y) > 10) failed_ = true;
}

void TapGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    GestureRecognizer::touchesEnded(touches, event);
    if (!touches_.empty()) return;
    if (!failed_ && isEnabled() && maxTouches_ == numberOfTouchesRequired && numberOfTapsRequired <= 1)
        setState(GestureRecognizerState::Ended);
    reset();
}

void TapGestureRecognizer::reset() {
    GestureRecognizer::reset();
    maxTouches_ = 0;
    failed_ = false;
}

}  // namespace tovik::platform
