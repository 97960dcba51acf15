#include "capture/UIWindow+Swizzle.h"

#include <atomic>
#include <mutex>

#include "TovikSDK/Tovik.h"
#include "capture/CheckedConversion.h"
#include "capture/RecorderBridge.h"
#include "capture/Swizzle.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/events/ShakeEvent.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

namespace tovik {

using platform::Event;
using platform::EventSubtype;
using platform::Implementation;
using platform::Object;
using platform::Runtime;

namespace {

std::atomic<bool>& installedFlag() {
    static std::atomic<bool> flag{false};
    return flag;
}

}  // namespace

void UIWindowSwizzle::load() {
    static std::once_flag once;
    std::call_once(once, [] {
        platform::Class* cls = platform::Window::staticClass();
        Runtime::addMethod(cls, platform::selectors::kMotionEndedWithEvent,
                           Implementation::make<EventSubtype, Event*>(&UIWindowSwizzle::motionEnded));
        Runtime::addMethod(cls, kSwizzledMotionEnded, Implementation::make<EventSubtype, Event*>(&UIWindowSwizzle::swizzledMotionEnded));
        // A window shown while the library runs gets the automatic masking pass at once: a window
        // that is never laid out again would otherwise never have its sensitive fields found.
        platform::NotificationCenter::defaultCenter().addObserver(
            platform::UIWindowDidBecomeVisibleNotification, [](const platform::Notification& notification) {
                auto* window = static_cast<platform::Window*>(const_cast<void*>(notification.object));
                if (window) windowDidBecomeVisible(window);
            });
    });
}

void UIWindowSwizzle::motionEnded(Object* self, EventSubtype subtype, Event* event) {
    // The lookup starts above the window class, not above the receiver's own class. For a window
    // subclass the latter would find this same method again and loop.
    Runtime::sendSuper(platform::Window::staticClass(), self, platform::selectors::kMotionEndedWithEvent, subtype, event);
}

void UIWindowSwizzle::swizzle(platform::Window& window) {
    try {
        // Both methods must exist before the exchange; the once flag inside makes a repeated call
        // harmless.
        load();
        if (!window.isKindOfClass(platform::Window::staticClass())) return;
        if (installedFlag().load()) return;
        // The flag is set only after a successful exchange, so a failed attempt can be repeated
        // with a later window.
        if (swizzleForClass<EventSubtype, Event*>(window.getClass(), platform::selectors::kMotionEndedWithEvent,
                                                  kSwizzledMotionEnded))
            installedFlag().store(true);
    } catch (...) {
    }
}

void UIWindowSwizzle::windowDidBecomeVisible(platform::Window* window) {
    if (!Tovik::mainInstance().initialized()) return;
    try {
        auto view = std::dynamic_pointer_cast<platform::View>(window->weak_from_this().lock());
        if (view) RecorderBridge::addAllTextFieldsAsMaskableViews(view);
    } catch (...) {
    }
}

bool UIWindowSwizzle::installed() { return installedFlag().load(); }

void UIWindowSwizzle::swizzledMotionEnded(Object* self, EventSubtype subtype, Event* event) {
    Runtime::send(self, kSwizzledMotionEnded, subtype, event);
    if (!Tovik::mainInstance().initialized() || subtype != EventSubtype::MotionShake) return;
    try {
        const std::uint64_t now = capture::checkedUInt64(DateUtilities::getCurrentTimeStamp());
        // One clock reading serves both the event and its queue entry, so their times agree.
        auto shake = std::make_shared<ShakeEvent>(0, "", capture::checkedInt64(static_cast<double>(now)));
        EventManager::sharedManager().addEvent(shake, now);
    } catch (...) {
    }
}

}  // namespace tovik
