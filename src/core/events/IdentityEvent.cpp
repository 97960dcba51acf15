/*
 * Carries two texts from the constructor into the JSON payload and through the archive, where
 * encodeWithCoder() and decode() share the keys "userId" and "identity".
 */
#include "core/events/IdentityEvent.h"

namespace tovik {

IdentityEvent::IdentityEvent(std::uint64_t id, std::string name, std::int64_t time,
                             std::optional<std::string> userId, std::optional<std::string> identity)
    : AbstractEvent(id, std::move(name), time), userId_(std::move(userId)), identity_(std::move(identity)) {}

std::optional<nlohmann::json> IdentityEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    // Both members are needed: if either is absent, require() raises and the event serialises as
    // an empty object.
    d["userId"] = require(userId_, "userId");
    d["identity"] = require(identity_, "identity");
    return d;
}

void IdentityEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeOptionalString(coder, "userId", userId_);
    encodeOptionalString(coder, "identity", identity_);
}

std::shared_ptr<platform::Codable> IdentityEvent::decode(platform::KeyedUnarchiver& coder) {
    // The protected default constructor is reachable here but not from make_shared.
    std::shared_ptr<IdentityEvent> event(new IdentityEvent());
    event->decodeBase(coder);
    event->userId_ = decodeOptionalString(coder, "userId");
    event->identity_ = decodeOptionalString(coder, "identity");
    return event;
}

}  // namespace tovik
