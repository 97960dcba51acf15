/*
 * Hands touches and motion events from responder to responder until one handles them or
 * nextResponder returns null, where they are dropped. Touches travel by plain virtual calls.
 * Motion goes through the runtime's method table at each default step, so an implementation
 * replaced there runs for responders further up as well.
 */
#include "platform/ui/Responder.h"

#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* Responder::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UIResponder", Object::staticClass());
        // The table entry calls the virtual motionEnded, so a C++ override is reached through the
        // table too.
        Runtime::addMethod(c, selectors::kMotionEndedWithEvent,
                           Implementation::make<EventSubtype, Event*>([](Object* self, EventSubtype subtype, Event* event) {
                               static_cast<Responder*>(self)->motionEnded(subtype, event);
                           }));
        return c;
    }();
    return cls;
}

Responder::Responder() { setClass(staticClass()); }

void Responder::touchesBegan(const TouchSet& touches, Event* event) {
    if (auto next = nextResponder()) next->touchesBegan(touches, event);
}
void Responder::touchesMoved(const TouchSet& touches, Event* event) {
    if (auto next = nextResponder()) next->touchesMoved(touches, event);
}
void Responder::touchesEnded(const TouchSet& touches, Event* event) {
    if (auto next = nextResponder()) next->touchesEnded(touches, event);
}
void Responder::touchesCancelled(const TouchSet& touches, Event* event) {
    if (auto next = nextResponder()) next->touchesCancelled(touches, event);
}

void Responder::motionEnded(EventSubtype subtype, Event* event) {
    // Calling motionEnded on the next responder directly would skip its method table and any hook
    // in it.
    if (auto next = nextResponder()) next->dispatchMotionEnded(subtype, event);
}

void Responder::dispatchMotionEnded(EventSubtype subtype, Event* event) {
    Runtime::send(this, selectors::kMotionEndedWithEvent, subtype, event);
}

}  // namespace tovik::platform
