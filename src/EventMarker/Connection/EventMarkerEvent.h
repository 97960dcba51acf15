#pragma once
// The details of one tap between the moment it is taken (on the spot, on the main thread) and the
// building of its define-event message (queued on the main queue).
#include <memory>
#include <optional>
#include <string>

namespace tovik {

class AbstractEvent;

struct EventMarkerEvent {
    std::shared_ptr<AbstractEvent> event;  // the recorded gesture event (a tap)
    std::string eventName;                 // "Tap on <event value>"
    std::optional<std::string> targetViewClass;     // the touched view's class name
    std::optional<std::string> currentContextPath;  // the class name of its context responder
};

}  // namespace tovik
