#pragma once
// The shake hook of the key window's class. The facade installs it with swizzle() on the key window
// the first time the application becomes active. After the platform's own `motionEnded:withEvent:`,
// and only while the facade is initialized, a shake (subtype 1) records a ShakeEvent.
//
// At library load the window class gets a `motionEnded:withEvent:` of its own that only forwards to
// the responder's, so that hooking the plain window class never alters the responder base class; a
// window subclass without an implementation of its own gets the hook on that subclass only.
//
// At load it also starts watching for windows that become visible: while the facade is initialized,
// such a window gets the automatic masking pass over its subviews at once.
#include "platform/ui/Responder.h"

namespace tovik::platform {
class Object;
class Event;
class Window;
}  // namespace tovik::platform

namespace tovik {

class UIWindowSwizzle {
public:
    static constexpr const char* kSwizzledMotionEnded = "swizzledMotionEnded:withEvent:";

    // Gives the window class its forwarding method and the replacement (run at library load).
    static void load();
    // Installs the shake hook on the class of `window` (a window or a subclass; other classes are not
    // hooked). Installs at most once per process: a second exchange would undo the first, and a hook
    // on a subclass of an already hooked class would call itself.
    static void swizzle(platform::Window& window);
    static bool installed();

    static void motionEnded(platform::Object* self, platform::EventSubtype subtype, platform::Event* event);
    static void swizzledMotionEnded(platform::Object* self, platform::EventSubtype subtype, platform::Event* event);
    static void windowDidBecomeVisible(platform::Window* window);
};

}  // namespace tovik
