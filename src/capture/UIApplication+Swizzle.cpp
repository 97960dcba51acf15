#include "capture/UIApplication+Swizzle.h"

#include <mutex>

#include "TovikSDK/Tovik.h"
#include "capture/Swizzle.h"
#include "capture/TouchEventHandler.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"

namespace tovik {

using platform::Event;
using platform::Implementation;
using platform::Object;
using platform::Runtime;

void UIApplicationSwizzle::load() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::Class* cls = platform::Application::staticClass();
        Runtime::addMethod(cls, kSwizzledSendEvent, Implementation::make<Event*>(&UIApplicationSwizzle::swizzledSendEvent));
        swizzleForClass<Event*>(cls, platform::selectors::kSendEvent, kSwizzledSendEvent);
    });
}

void UIApplicationSwizzle::swizzledSendEvent(Object* self, Event* event) {
    // The platform's own delivery, unguarded: its failures reach the host as they would without us.
    Runtime::send(self, kSwizzledSendEvent, event);
    if (!Tovik::mainInstance().initialized()) return;
    try {
        TouchEventHandler::sharedHandler().handleEvent(event);
    } catch (...) {
        // Nothing of ours unwinds through the host's event delivery.
    }
}

}  // namespace tovik
