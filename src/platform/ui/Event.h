#pragma once
// Events: touches (the application reuses one touches event, as the platform does), motion
// (shake), remote control and presses.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <vector>

#include "platform/runtime/Object.h"
#include "platform/ui/Responder.h"

namespace tovik::platform {

class View;
class Window;
class Touch;
class GestureRecognizer;
class Class;

enum class EventType { Touches = 0, Motion = 1, RemoteControl = 2, Presses = 3 };

class TOVIK_EXPORT Event : public Object {
public:
    explicit Event(EventType type = EventType::Touches, EventSubtype subtype = EventSubtype::None, double timestamp = 0);
    static Class* staticClass();
    // A motion event (e.g. a shake) stamped now.
    static std::shared_ptr<Event> motionEvent(EventSubtype subtype);

    EventType type() const { return type_; }
    EventSubtype subtype() const { return subtype_; }
    double timestamp() const { return timestamp_; }
    void setTimestamp(double t) { timestamp_ = t; }

    // Every touch of the event, in the order the fingers came down (the order is stable).
    const TouchSet& allTouches() const { return touches_; }
    TouchSet touchesForView(const View* view) const;
    TouchSet touchesForWindow(const Window* window) const;
    TouchSet touchesForGestureRecognizer(const GestureRecognizer* recognizer) const;

    // Used by the event source.
    void addTouch(const std::shared_ptr<Touch>& touch);
    void removeTouch(const std::shared_ptr<Touch>& touch);
    void removeAllTouches() { touches_.clear(); }

    std::string description() const override;

private:
    EventType type_;
    EventSubtype subtype_;
    double timestamp_;
    TouchSet touches_;
};

}  // namespace tovik::platform
