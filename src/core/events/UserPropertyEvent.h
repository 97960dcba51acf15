/*
 * An event that adds an optional user id and an optional JSON payload to the base event's fields.
 * The public constructor fills both, while the protected default one leaves them empty until
 * decode() assigns them from the archive.
 */
#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// Properties of the app's user.
class UserPropertyEvent : public AbstractEvent {
public:
    UserPropertyEvent(std::uint64_t id, std::string name, std::int64_t time, std::optional<std::string> userId,
                      std::optional<nlohmann::json> payload);

    EventType eventType() const override { return EventType::UserProperty; }
    std::string archiveClassName() const override { return "UserPropertyEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

protected:
    UserPropertyEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    std::optional<std::string> userId_;
    std::optional<nlohmann::json> payload_;
};

}  // namespace tovik
