/*
 * Holds a dictionary of session properties between the app's call and its output as a "payload"
 * entry, in the JSON form and in the archive alike.
 */
#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// Properties of the session, passed by the app.
class SessionPropertyEvent : public AbstractEvent {
public:
    SessionPropertyEvent(std::uint64_t id, std::string name, std::int64_t time,
                         std::optional<nlohmann::json> payload);

    EventType eventType() const override { return EventType::SessionProperty; }
    std::string archiveClassName() const override { return "SessionPropertyEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

protected:
    SessionPropertyEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    // Has no accessor: it leaves the object just through jsonPayload and encodeWithCoder.
    std::optional<nlohmann::json> payload_;
};

}  // namespace tovik
