#pragma once
#include "core/events/TapEvent.h"

namespace tovik {

// A long press: the fields and forms of a tap under its own code.
class PressEvent : public TapEvent {
public:
    using TapEvent::TapEvent;

    EventType eventType() const override { return EventType::Press; }
    std::string archiveClassName() const override { return "PressEvent"; }
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

protected:
    PressEvent() = default;
};

}  // namespace tovik
