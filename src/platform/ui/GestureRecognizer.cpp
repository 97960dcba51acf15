#include "platform/ui/GestureRecognizer.h"

#include <algorithm>

#include "platform/runtime/Runtime.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"

namespace tovik::platform {

Class* GestureRecognizer::staticClass() {
    static Class* cls = Runtime::registerClass("UIGestureRecognizer", Object::staticClass());
    return cls;
}

GestureRecognizer::GestureRecognizer() { setClass(staticClass()); }

void GestureRecognizer::addTarget(const std::shared_ptr<Object>& target, const std::string& actionName, Action action) {
    // Records whether a target was given at all, since an empty weak pointer alone can't tell a
    // null target from one that has died.
    targets_.push_back(Target{target, target != nullptr, actionName, std::move(action)});
}

void GestureRecognizer::removeTarget(const Object* target) {
    targets_.erase(std::remove_if(targets_.begin(), targets_.end(),
                                  [&](const Target& t) { return !target || t.target.lock().get() == target; }),
                   targets_.end());
}

void GestureRecognizer::setEnabled(bool e) {
    enabled_ = e;
    // An active gesture is cancelled first so that its targets hear of the end; reset() alone
    // would tell them nothing.
    if (!e) {
        if (state_ == GestureRecognizerState::Began || state_ == GestureRecognizerState::Changed)
            setState(GestureRecognizerState::Cancelled);
        reset();
    }
}

Point GestureRecognizer::locationInView(const View* view) const {
    // With no touches the result is the origin, which also avoids dividing by zero. Touches at
    // (10, 20) and (30, 40) give (20, 30).
    if (touches_.empty()) return {};
    double x = 0, y = 0;
    for (const auto& t : touches_) {
        Point p = t->locationInView(view);
        x += p.x;
        y += p.y;
    }
    return {x / touches_.size(), y / touches_.size()};
}

void GestureRecognizer::setState(GestureRecognizerState s) {
    state_ = s;
    if (s == GestureRecognizerState::Began || s == GestureRecognizerState::Changed || s == GestureRecognizerState::Ended)
        recognizedInSequence_ = true;
    if (s == GestureRecognizerState::Possible || s == GestureRecognizerState::Failed) return;
    // Copy: an action may add or remove targets.
    auto targets = targets_;
    for (auto& t : targets) {
        if (t.hadTarget && t.target.expired()) continue;  // the target is gone
        if (t.action) t.action(*this);
    }
}

void GestureRecognizer::fire(GestureRecognizerState s) {
    setState(s);
    // Began and changed are left standing, so a later call can continue the gesture. The actions
    // have returned by the time reset() runs, so they still see the final state and the touches.
    if (s == GestureRecognizerState::Ended || s == GestureRecognizerState::Cancelled || s == GestureRecognizerState::Failed)
        reset();
}

void GestureRecognizer::touchesBegan(const TouchSet& touches, Event*) {
    // The first finger of a new sequence: what the last sequence recognized no longer counts.
    if (touches_.empty()) recognizedInSequence_ = false;
    for (auto& t : touches)
        if (std::find(touches_.begin(), touches_.end(), t) == touches_.end()) touches_.push_back(t);
}
void GestureRecognizer::touchesMoved(const TouchSet&, Event*) {}
void GestureRecognizer::touchesEnded(const TouchSet& touches, Event*) {
    for (auto& t : touches) touches_.erase(std::remove(touches_.begin(), touches_.end(), t), touches_.end());
}
void GestureRecognizer::touchesCancelled(const TouchSet& touches, Event* e) { GestureRecognizer::touchesEnded(touches, e); }

void GestureRecognizer::reset() {
    state_ = GestureRecognizerState::Possible;
    touches_.clear();
}

}  // namespace tovik::platform
