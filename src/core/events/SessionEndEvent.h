#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// Marks the end of a session. Carries the base fields only.
class SessionEndEvent : public AbstractEvent {
public:
    using AbstractEvent::AbstractEvent;

    EventType eventType() const override { return EventType::SessionEnd; }
    std::string archiveClassName() const override { return "SessionEndEvent"; }
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

protected:
    std::optional<nlohmann::json> jsonPayload() override { return payloadWithType(); }
};

}  // namespace tovik
