#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// Marks the start of a session; its name is "0". Carries the base fields only.
class SessionStartEvent : public AbstractEvent {
public:
    using AbstractEvent::AbstractEvent;

    EventType eventType() const override { return EventType::SessionStart; }
    std::string archiveClassName() const override { return "SessionStartEvent"; }
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

protected:
    std::optional<nlohmann::json> jsonPayload() override { return payloadWithType(); }
};

}  // namespace tovik
