/*
 * Turns touches into control events and delivers them to registered actions. touchesBegan() starts
 * tracking, and the later touch methods do nothing unless it is on; they update the highlight and
 * then call sendActionsForControlEvents(). Registrations hold their target weakly along with a
 * mask of events, and the query methods read that same list. The highlighted, enabled and selected
 * flags combine into the state that subclasses draw from.
 */
#include "platform/ui/Control.h"

#include <algorithm>

#include "platform/runtime/Runtime.h"
#include "platform/ui/Touch.h"

namespace tovik::platform {

Class* Control::staticClass() {
    static Class* cls = Runtime::registerClass("UIControl", View::staticClass());
    return cls;
}

Control::Control(Rect frame) : View(frame) { setClass(staticClass()); }

void Control::addTarget(const std::shared_ptr<Object>& target, const std::string& actionName, ControlEvents events,
                        Action action) {
    // The same target, action and events registered twice count once, as on the platform.
    for (auto& r : registrations_)
        if (r.target.lock() == target && r.hadTarget == (target != nullptr) && r.actionName == actionName &&
            r.events == events) {
            // Registering again without an action keeps the one already stored.
            if (action) r.action = std::move(action);
            return;
        }
    // An expired weak pointer locks to null, just like one that never had a target. The extra flag
    // tells the two apart, both in the comparison above and when events are sent.
    registrations_.push_back(Registration{target, target != nullptr, actionName, events, std::move(action)});
}

void Control::removeTarget(const Object* target, const std::string& actionName, ControlEvents events) {
    for (auto& r : registrations_) {
        // A null target and an empty action name each act as a wildcard, so passing both clears
        // the given events from the whole list.
        if (target && r.target.lock().get() != target) continue;
        if (!actionName.empty() && r.actionName != actionName) continue;
        // Clears only the given events: a registration for touch-down and touch-up-inside stays
        // for the latter when touch-down is removed. It is erased below once no event is left.
        r.events &= ~events;
    }
    registrations_.erase(std::remove_if(registrations_.begin(), registrations_.end(),
                                        [](const Registration& r) { return r.events == 0; }),
                         registrations_.end());
}

std::vector<std::shared_ptr<Object>> Control::allTargets() const {
    std::vector<std::shared_ptr<Object>> out;
    for (auto& r : registrations_) {
        auto t = r.target.lock();
        // Registrations without a target, or whose target is gone, are left out, and a target
        // registered several times is listed once.
        if (!t) continue;
        if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    }
    return out;
}

std::optional<std::vector<std::string>> Control::actionsForTarget(const Object* target, ControlEvents event) const {
    std::vector<std::string> out;
    for (auto& r : registrations_) {
        auto t = r.target.lock();
        // A null argument asks for the registrations made without a target; those whose target has
        // since gone do not count as such.
        if (target ? t.get() != target : r.hadTarget) continue;
        if ((r.events & event) == 0) continue;
        out.push_back(r.actionName);
    }
    // No match is reported as nullopt, never as an empty list.
    if (out.empty()) return std::nullopt;
    return out;
}

ControlEvents Control::allControlEvents() const {
    ControlEvents all = 0;
    for (auto& r : registrations_) all |= r.events;
    return all;
}

void Control::sendActionsForControlEvents(ControlEvents events, Event* event) {
    // An action may release the control, so it is kept alive until the loop is done.
    auto keep = shared_from_this();
    auto regs = registrations_;  // an action may change the registrations
    // Because the loop walks the copy, a registration removed by an earlier action still fires in
    // this round, and one added by it waits for the next event.
    for (auto& r : regs) {
        // Any shared bit is enough, and the action runs once per call even when several of its
        // events are sent together.
        if ((r.events & events) == 0) continue;
        // Actions with a target stop when the target is gone; those registered without one keep
        // running.
        if (r.hadTarget && r.target.expired()) continue;
        if (r.action) r.action(*this, event);
    }
}

ControlState Control::state() const {
    // The flags are combined, so a control that is both disabled and selected reports both bits,
    // and normal means that none is set.
    ControlState s = kControlStateNormal;
    if (highlighted_) s |= kControlStateHighlighted;
    if (!enabled_) s |= kControlStateDisabled;
    if (selected_) s |= kControlStateSelected;
    return s;
}

std::shared_ptr<View> Control::hitTest(Point point, Event* event) {
    if (!enabled_) {
        // A disabled control takes no touches itself; its subviews do not either.
        return nullptr;
    }
    auto hit = View::hitTest(point, event);
    return hit;
}

void Control::touchesBegan(const TouchSet& touches, Event* event) {
    tracking_ = true;
    // Goes through the virtual setter before any action is sent, so a button already shows its
    // highlighted look when the action runs.
    setHighlighted(true);
    sendActionsForControlEvents(kControlEventTouchDown, event);
}

void Control::touchesMoved(const TouchSet& touches, Event* event) {
    if (!tracking_ || touches.empty()) return;
    // The negative inset widens the bounds by 70 on each side, so a finger may slip off a little:
    // a control of 100 by 44 accepts points from -70 to 170 across and from -70 to 114 down.
    // touchesEnded() uses the same margin.
    bool inside = bounds().insetBy(-70, -70).containsPoint(touches.front()->locationInView(this));
    setHighlighted(inside);
    sendActionsForControlEvents(inside ? kControlEventTouchDragInside : kControlEventTouchDragOutside, event);
}

void Control::touchesEnded(const TouchSet& touches, Event* event) {
    if (!tracking_) return;
    // Tracking and highlight are cleared before the actions run, so these see the control at rest,
    // and a second end of the same touch is ignored.
    tracking_ = false;
    setHighlighted(false);
    // Without touches the point is (0, 0), which counts as a release inside when the bounds start
    // there.
    Point p = touches.empty() ? Point{} : touches.front()->locationInView(this);
    if (bounds().insetBy(-70, -70).containsPoint(p)) {
        // Both events go out in one call, so an action registered for both runs only once per tap.
        sendActionsForControlEvents(kControlEventTouchUpInside | kControlEventPrimaryActionTriggered, event);
        didTapInside(p);
    } else {
        sendActionsForControlEvents(kControlEventTouchUpOutside, event);
    }
}

// A cancelled touch sends only the cancel event: neither of the touch-up events and no
// didTapInside().
void Control::touchesCancelled(const TouchSet& touches, Event* event) {
    if (!tracking_) return;
    tracking_ = false;
    setHighlighted(false);
    sendActionsForControlEvents(kControlEventTouchCancel, event);
}

}  // namespace tovik::platform
