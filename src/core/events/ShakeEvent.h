#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// Marks a shake of the device. Carries the base fields only.
class ShakeEvent : public AbstractEvent {
public:
    using AbstractEvent::AbstractEvent;

    EventType eventType() const override { return EventType::Shake; }
    std::string archiveClassName() const override { return "ShakeEvent"; }
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

protected:
    std::optional<nlohmann::json> jsonPayload() override { return payloadWithType(); }
};

}  // namespace tovik
