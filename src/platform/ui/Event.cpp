/*
 * Carries a type, a subtype, a timestamp and an ordered list of touches that the event source adds
 * and removes. The filter methods walk that list and return new sets in the same order, so the
 * caller may keep or change a result without touching the event.
 */
#include "platform/ui/Event.h"

#include <algorithm>

#include "platform/dispatch/Clock.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

Class* Event::staticClass() {
    static Class* cls = Runtime::registerClass("UIEvent", Object::staticClass());
    return cls;
}

Event::Event(EventType type, EventSubtype subtype, double timestamp)
    : type_(type), subtype_(subtype), timestamp_(timestamp) {
    setClass(staticClass());
}

std::shared_ptr<Event> Event::motionEvent(EventSubtype subtype) {
    return std::make_shared<Event>(EventType::Motion, subtype, Clock::uptime());
}

TouchSet Event::touchesForView(const View* view) const {
    TouchSet out;
    // A null view selects the touches that have no view.
    for (const auto& t : touches_)
        if (t->view().get() == view) out.push_back(t);
    return out;
}

TouchSet Event::touchesForWindow(const Window* window) const {
    TouchSet out;
    for (const auto& t : touches_)
        if (t->window().get() == window) out.push_back(t);
    return out;
}

TouchSet Event::touchesForGestureRecognizer(const GestureRecognizer* recognizer) const {
    TouchSet out;
    // Touches on descendants count too, so a recognizer on a container also gets the touches that
    // land on its subviews. A null recognizer, or one whose view is gone, gives an empty set.
    auto rv = recognizer ? recognizer->view() : nullptr;
    if (!rv) return out;
    for (const auto& t : touches_)
        if (auto v = t->view(); v && v->isDescendantOfView(rv.get())) out.push_back(t);
    return out;
}

void Event::addTouch(const std::shared_ptr<Touch>& touch) {
    // Adding a touch again keeps its first position, so the order stays stable and no filter
    // returns it twice.
    if (std::find(touches_.begin(), touches_.end(), touch) == touches_.end()) touches_.push_back(touch);
}

void Event::removeTouch(const std::shared_ptr<Touch>& touch) {
    // Removing a touch that isn't in the list does nothing.
    touches_.erase(std::remove(touches_.begin(), touches_.end(), touch), touches_.end());
}

std::string Event::description() const {
    return describe("type = " + std::to_string(static_cast<int>(type_)) + "; subtype = " +
                    std::to_string(static_cast<long>(subtype_)) + "; timestamp = " + formatNumber(timestamp_) +
                    "; touches = " + std::to_string(touches_.size()));
}

}  // namespace tovik::platform
