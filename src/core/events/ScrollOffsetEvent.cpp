/*
 * Clamps a scroll offset to zero or more once, at construction, so the JSON payload and the
 * archive both carry the clamped pair; (-30, 140) becomes {"x": 0, "y": 140}.
 */
#include "core/events/ScrollOffsetEvent.h"

#include <algorithm>

namespace tovik {

ScrollOffsetEvent::ScrollOffsetEvent(std::int64_t x, std::int64_t y)
    : position_(nlohmann::json{{"x", std::max<std::int64_t>(0, x)}, {"y", std::max<std::int64_t>(0, y)}}) {}

std::optional<nlohmann::json> ScrollOffsetEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    d["ps"] = require(position_, "ps");
    return d;
}

void ScrollOffsetEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeDictionary(coder, "position", position_);
}

std::shared_ptr<platform::Codable> ScrollOffsetEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<ScrollOffsetEvent> event(new ScrollOffsetEvent());
    event->decodeBase(coder);
    // Taken as archived, with no second clamp.
    event->position_ = decodeDictionary(coder, "position");
    return event;
}

}  // namespace tovik
