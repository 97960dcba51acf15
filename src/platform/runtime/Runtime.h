#pragma once
// The object runtime: classes registered by name with their superclasses, per-class method tables for
// the methods that can be hooked, and the add / replace / exchange operations on implementations.
//
// Lookup of a method on a class walks up its superclasses; adding a method to a class that only
// inherits it gives that class its own entry and leaves the superclass untouched. The platform itself
// calls every hookable method through Runtime::send, so an implementation installed by exchange sees
// every call the platform makes. The tables are guarded by one reader-writer lock; implementations are
// called outside it, so a hook may call the original implementation (or change the tables) freely.
#include "TovikSDK/TovikExport.h"
#include <shared_mutex>
#include <string>
#include <vector>

#include "platform/runtime/Class.h"
#include "platform/runtime/Implementation.h"
#include "platform/runtime/Object.h"

namespace tovik::platform {

// The selectors the platform dispatches through the method tables, with the argument types their
// implementations take (after the receiver):
//   "sendEvent:"               (Event*)                      Application
//   "viewWillAppear:"          (bool animated)               ViewController
//   "viewWillLayoutSubviews"   ()                            ViewController
//   "layoutSubviews"           ()                            View
//   "didMoveToSuperview"       ()                            View
//   "didMoveToWindow"          ()                            View
//   "motionEnded:withEvent:"   (EventSubtype, Event*)        Responder
namespace selectors {
inline constexpr const char* kSendEvent = "sendEvent:";
inline constexpr const char* kViewWillAppear = "viewWillAppear:";
inline constexpr const char* kViewWillLayoutSubviews = "viewWillLayoutSubviews";
inline constexpr const char* kLayoutSubviews = "layoutSubviews";
inline constexpr const char* kDidMoveToSuperview = "didMoveToSuperview";
inline constexpr const char* kDidMoveToWindow = "didMoveToWindow";
inline constexpr const char* kMotionEndedWithEvent = "motionEnded:withEvent:";
}  // namespace selectors

class TOVIK_EXPORT Runtime {
public:
    // Registers a class, or returns the one already registered under that name. A name registered
    // before with another superclass keeps its first registration (and the mismatch is logged).
    static Class* registerClass(const std::string& name, Class* superclass);
    // Convenience: registers `name` as a subclass of the class named `superclassName` (which must be
    // registered; null otherwise).
    static Class* registerClass(const std::string& name, const std::string& superclassName);
    // The class registered under `name`, or null.
    static Class* classNamed(const std::string& name);
    static std::vector<std::string> registeredClassNames();

    // The method `selector` as `cls` answers it (its own or the nearest superclass's), or null.
    static Method* instanceMethod(Class* cls, const std::string& selector);
    // Whether `cls` has an entry of its own (not inherited).
    static bool hasOwnMethod(Class* cls, const std::string& selector);
    static bool respondsToSelector(Class* cls, const std::string& selector) {
        return instanceMethod(cls, selector) != nullptr;
    }

    // Adds `selector` to `cls` itself. False (and no change) when `cls` already has its own entry;
    // an inherited method does not count.
    static bool addMethod(Class* cls, const std::string& selector, Implementation imp);
    // Sets `cls`'s own entry (adding one when it only inherits the method); returns the previous own
    // implementation, or an empty one when there was none.
    static Implementation replaceMethod(Class* cls, const std::string& selector, Implementation imp);
    // Swaps the implementations of two entries.
    static void exchangeImplementations(Method* a, Method* b);
    static Implementation getImplementation(const Method* m);
    // Returns the previous implementation.
    static Implementation setImplementation(Method* m, Implementation imp);

    // The implementation `cls` answers for `selector` (empty when none).
    static Implementation lookup(Class* cls, const std::string& selector);

    // Calls `selector` on `self` through its class's table. Raises the platform's invalid-argument
    // exception when the class does not respond or the argument types differ from the entry's.
    template <class... Args>
    static void send(Object* self, const std::string& selector, Args... args) {
        lookupOrRaise(self ? self->getClass() : nullptr, self, selector).call(self, selector, args...);
    }
    // Calls the implementation that the superclass of `cls` answers (as a call to super from a method
    // defined on `cls`).
    template <class... Args>
    static void sendSuper(Class* cls, Object* self, const std::string& selector, Args... args) {
        lookupOrRaise(cls ? cls->superclass() : nullptr, self, selector).call(self, selector, args...);
    }

private:
    static Implementation lookupOrRaise(Class* cls, Object* self, const std::string& selector);
    static std::shared_mutex& lock();
};

// Registers every class of the platform layer (idempotent, thread-safe). Safe to call from a
// shared-library constructor of a library that links the platform layer, before main().
TOVIK_EXPORT void ensureClassesRegistered();

}  // namespace tovik::platform
