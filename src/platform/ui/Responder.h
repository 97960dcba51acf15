#pragma once
// The responder chain: views, view controllers, windows and the application. Touches not handled by
// a responder and motion events travel up the chain (view -> its controller when it is the
// controller's root view -> superview -> window -> application).
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <vector>

#include "platform/runtime/Object.h"

namespace tovik::platform {

class Class;
class Event;
class Touch;

// Event subtypes, as numbered by the platform (1 = shake).
enum class EventSubtype : long { None = 0, MotionShake = 1 };

using TouchSet = std::vector<std::shared_ptr<Touch>>;

class TOVIK_EXPORT Responder : public Object {
public:
    Responder();
    static Class* staticClass();

    // The next responder of the chain, or null at its end.
    virtual std::shared_ptr<Responder> nextResponder() const { return nullptr; }

    // The platform's own handling of touches: passes them to the next responder.
    virtual void touchesBegan(const TouchSet& touches, Event* event);
    virtual void touchesMoved(const TouchSet& touches, Event* event);
    virtual void touchesEnded(const TouchSet& touches, Event* event);
    virtual void touchesCancelled(const TouchSet& touches, Event* event);

    // The platform's own `motionEnded:withEvent:` (what the method table calls): passes the motion to
    // the next responder through its method table.
    virtual void motionEnded(EventSubtype subtype, Event* event);
    // Calls `motionEnded:withEvent:` through the method table (so hooks see it).
    void dispatchMotionEnded(EventSubtype subtype, Event* event);

    virtual bool canBecomeFirstResponder() const { return false; }
    virtual bool becomeFirstResponder() { return false; }
    virtual bool resignFirstResponder() { return true; }
    virtual bool isFirstResponder() const { return false; }
};

}  // namespace tovik::platform
