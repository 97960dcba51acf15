/*
 * Tells a long press by racing a one-shot timer against finger movement and lifts. touchesBegan()
 * starts the timer once the required fingers are down; a lift, a cancel or too much movement stops
 * it through cancelTimer(). If it fires first, the state goes to Began, and later touch calls move
 * it on to Changed, then Ended or Cancelled.
 */
#include "platform/ui/LongPressGestureRecognizer.h"

#include <cmath>

#include "platform/dispatch/Timer.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace tovik::platform {

Class* LongPressGestureRecognizer::staticClass() {
    static Class* cls = Runtime::registerClass("UILongPressGestureRecognizer", GestureRecognizer::staticClass());
    return cls;
}

LongPressGestureRecognizer::LongPressGestureRecognizer() { setClass(staticClass()); }

LongPressGestureRecognizer::~LongPressGestureRecognizer() { cancelTimer(); }

void LongPressGestureRecognizer::cancelTimer() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void LongPressGestureRecognizer::touchesBegan(const TouchSet& touches, Event* event) {
    if (!isEnabled()) return;
    GestureRecognizer::touchesBegan(touches, event);
    if (state() != GestureRecognizerState::Possible) return;
    // One finger too many fails the press, but only while still Possible; after Began an extra
    // finger changes nothing here.
    if (touches_.size() > numberOfTouchesRequired) {
        cancelTimer();
        setState(GestureRecognizerState::Failed);
        return;
    }
    if (touches_.size() == numberOfTouchesRequired) {
        start_ = locationInView(nullptr);
        cancelTimer();
        // The closure holds a weak pointer so that a pending timer does not keep the recognizer
        // alive. shared_from_this() needs the recognizer to be owned by a shared_ptr.
        std::weak_ptr<LongPressGestureRecognizer> weak =
            std::static_pointer_cast<LongPressGestureRecognizer>(shared_from_this());
        timer_ = Timer::scheduledTimer(
            minimumPressDuration, false,
            [weak](Timer&) {
                auto self = weak.lock();
                // The state and finger count may have changed since scheduling, so both are
                // checked again.
                if (!self || self->state() != GestureRecognizerState::Possible) return;
                if (self->touches_.size() != self->numberOfTouchesRequired) return;
                self->timer_.reset();
                self->setState(GestureRecognizerState::Began);
            },
            RunLoopMode::Common);
    }
}

void LongPressGestureRecognizer::touchesMoved(const TouchSet& touches, Event*) {
    if (!isEnabled()) return;
    auto st = state();
    if (st == GestureRecognizerState::Possible) {
        Point p = locationInView(nullptr);
        // Measured from start_ in a straight line: with the default 10, a drift of (3, 10), about
        // 10.4, fails.
        if (std::hypot(p.x - start_.x, p.y - start_.y) > allowableMovement && !touches_.empty()) {
            cancelTimer();
            setState(GestureRecognizerState::Failed);
        }
    } else if (st == GestureRecognizerState::Began || st == GestureRecognizerState::Changed) {
        setState(GestureRecognizerState::Changed);
    }
}

void LongPressGestureRecognizer::touchesEnded(const TouchSet& touches, Event* event) {
    // Taken before the base call, so the choice below rests on the state at the moment of the
    // lift.
    auto st = state();
    GestureRecognizer::touchesEnded(touches, event);
    cancelTimer();
    if (st == GestureRecognizerState::Began || st == GestureRecognizerState::Changed) setState(GestureRecognizerState::Ended);
    else if (st == GestureRecognizerState::Possible) setState(GestureRecognizerState::Failed);
    if (touches_.empty()) reset();
}

void LongPressGestureRecognizer::touchesCancelled(const TouchSet& touches, Event* event) {
    auto st = state();
    GestureRecognizer::touchesCancelled(touches, event);
    cancelTimer();
    // A cancel while still Possible sets no state here; it just stops the timer.
    if (st == GestureRecognizerState::Began || st == GestureRecognizerState::Changed)
        setState(GestureRecognizerState::Cancelled);
    if (touches_.empty()) reset();
}

void LongPressGestureRecognizer::reset() {
    cancelTimer();
    GestureRecognizer::reset();
}

}  // namespace tovik::platform
