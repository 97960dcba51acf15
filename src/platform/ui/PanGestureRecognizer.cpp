/*
 * Reports a drag by comparing the current location with start_, taken when the first touch lands.
 * Passing the threshold sets Began and later moves set Changed. Touches that never pass it end in
 * reset() without an Ended.
 */
#include "platform/ui/PanGestureRecognizer.h"

#include <cmath>

#include "platform/runtime/Runtime.h"
#include "platform/ui/View.h"

namespace tovik::platform {

Class* PanGestureRecognizer::staticClass() {
    static Class* cls = Runtime::registerClass("UIPanGestureRecognizer", GestureRecognizer::staticClass());
    return cls;
}

PanGestureRecognizer::PanGestureRecognizer() { setClass(staticClass()); }

Point PanGestureRecognizer::translationInView(const View*) const {
    Point p = locationInView(nullptr);
    return {p.x - start_.x, p.y - start_.y};
}

void PanGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    if (!isEnabled()) return;
    // Read before the base call adds to touches_, so that a later finger does not move start_.
    bool first = touches_.empty();
    GestureRecognizer::touchesBegan(touches, event);
    if (first) start_ = locationInView(nullptr);
}

void PanGestureRecognizer::touchesMoved(const TouchSet&, Event*) {
    if (!isEnabled() || touches_.empty()) return;
    auto st = state();
    if (st == GestureRecognizerState::Possible) {
        Point t = translationInView(nullptr);
        // A move of (6, 8) is exactly 10 and stays Possible; (8, 8), about 11.3, begins.
        if (std::hypot(t.x, t.y) > 10) setState(GestureRecognizerState::Began);
    } else if (st == GestureRecognizerState::Began || st == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Changed);
    }
}

void PanGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    auto st = state();
    // Compared before the base call drops the lifted touches: with two down and one lifting, 2 <=
    // 1 is false and the pan goes on.
    bool last = touches_.size() <= touches.size();
    if (last && (st == GestureRecognizerState::Began || st == GestureRecognizerState::Changed))
        setState(GestureRecognizerState::Ended);
    GestureRecognizer::touchesEnded(touches, event);
    if (touches_.empty()) reset();
}

void PanGestureRecognizer::touchesCancelled(const TouchSet& touches, Event* event) {
    auto st = state();
    if (st == GestureRecognizerState::Began || st == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Cancelled);
    GestureRecognizer::touchesCancelled(touches, event);
    if (touches_.empty()) reset();
}

}  // namespace tovik::platform
