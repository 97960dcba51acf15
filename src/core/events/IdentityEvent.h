/*
 * Pairs two texts that stay fixed once the event is constructed or decoded, so the accessors hand
 * out references without a lock.
 */
#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// The identity the app gives for its user, with the anonymous user identifier.
class IdentityEvent : public AbstractEvent {
public:
    IdentityEvent(std::uint64_t id, std::string name, std::int64_t time, std::optional<std::string> userId,
                  std::optional<std::string> identity);

    EventType eventType() const override { return EventType::Identity; }
    std::string archiveClassName() const override { return "IdentityEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    const std::optional<std::string>& userId() const { return userId_; }
    const std::optional<std::string>& identity() const { return identity_; }

protected:
    // For decode(), which sets both texts after construction.
    IdentityEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    // Absence is accepted by the constructor and the archive code, but jsonPayload() raises on it.
    std::optional<std::string> userId_;
    std::optional<std::string> identity_;
};

}  // namespace tovik
