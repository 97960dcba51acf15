/*
 * Carries an app-supplied dictionary with the base event fields into the JSON payload and the
 * archive. The constructor accepts an absent dictionary, and jsonPayload raises for it.
 */
#include "core/events/SessionPropertyEvent.h"

namespace tovik {

SessionPropertyEvent::SessionPropertyEvent(std::uint64_t id, std::string name, std::int64_t time,
                                           std::optional<nlohmann::json> payload)
    : AbstractEvent(id, std::move(name), time), payload_(std::move(payload)) {}

std::optional<nlohmann::json> SessionPropertyEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    // Nested as one member, so the app's own keys cannot overwrite what payloadWithType put into
    // d.
    d["payload"] = require(payload_, "payload");
    return d;
}

void SessionPropertyEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeDictionary(coder, "payload", payload_);
}

std::shared_ptr<platform::Codable> SessionPropertyEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<SessionPropertyEvent> event(new SessionPropertyEvent());
    event->decodeBase(coder);
    event->payload_ = decodeDictionary(coder, "payload");
    return event;
}

}  // namespace tovik
