/*
 * Carries a user property event to JSON and to an archive, and rebuilds it from an archive.
 * Encoding and decoding both let the base class handle its fields first and then use the same two
 * keys, so a key changed on one side must change on the other.
 */
#include "core/events/UserPropertyEvent.h"

namespace tovik {

UserPropertyEvent::UserPropertyEvent(std::uint64_t id, std::string name, std::int64_t time,
                                     std::optional<std::string> userId, std::optional<nlohmann::json> payload)
    : AbstractEvent(id, std::move(name), time), userId_(std::move(userId)), payload_(std::move(payload)) {}

std::optional<nlohmann::json> UserPropertyEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    d["userId"] = require(userId_, "userId");
    d["payload"] = require(payload_, "payload");
    return d;
}

void UserPropertyEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeOptionalString(coder, "userId", userId_);
    encodeDictionary(coder, "payload", payload_);
}

std::shared_ptr<platform::Codable> UserPropertyEvent::decode(platform::KeyedUnarchiver& coder) {
    // The default constructor is protected, so std::make_shared could not call it; a new
    // expression inside the class can.
    std::shared_ptr<UserPropertyEvent> event(new UserPropertyEvent());
    event->decodeBase(coder);
    event->userId_ = decodeOptionalString(coder, "userId");
    event->payload_ = decodeDictionary(coder, "payload");
    return event;
}

}  // namespace tovik
