#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// Marks the end of a video recording. Carries the base fields only.
class ViewEndEvent : public AbstractEvent {
public:
    using AbstractEvent::AbstractEvent;

    EventType eventType() const override { return EventType::ViewEnd; }
    std::string archiveClassName() const override { return "ViewEndEvent"; }
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

protected:
    std::optional<nlohmann::json> jsonPayload() override { return payloadWithType(); }
};

}  // namespace tovik
