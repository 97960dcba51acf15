#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// Marks the start of a video recording. Carries the base fields only.
class ViewStartEvent : public AbstractEvent {
public:
    using AbstractEvent::AbstractEvent;

    EventType eventType() const override { return EventType::ViewStart; }
    std::string archiveClassName() const override { return "ViewStartEvent"; }
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

protected:
    std::optional<nlohmann::json> jsonPayload() override { return payloadWithType(); }
};

}  // namespace tovik
