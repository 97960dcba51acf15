#pragma once
// The application's event hook: after the platform delivered an event, and only while the facade is
// initialized, the event (of any type) goes to gesture recognition.
namespace tovik::platform {
class Object;
class Event;
}  // namespace tovik::platform

namespace tovik {

class UIApplicationSwizzle {
public:
    static constexpr const char* kSwizzledSendEvent = "swizzledSendEvent:";

    // Installs the hook on the application class, once per process (run at library load).
    static void load();
    // The replacement of `sendEvent:`.
    static void swizzledSendEvent(platform::Object* self, platform::Event* event);
};

}  // namespace tovik
