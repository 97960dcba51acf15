/*
 * Adds a direction to the tap fields, leaving TapEvent to write and read the shared part in each
 * form.
 */
#include "core/events/SwipeEvent.h"

namespace tovik {

SwipeEvent::SwipeEvent(std::int64_t x, std::int64_t y, const std::optional<std::string>& elementPath,
                       std::optional<std::string> value, std::uint64_t direction)
    : TapEvent(x, y, elementPath, std::move(value)), direction_(direction) {}

std::optional<nlohmann::json> SwipeEvent::jsonPayload() {
    // Has to precede the TapEvent call, whose require would raise without a position. The public
    // constructor sets one, so this concerns events restored by decode.
    if (!position()) return nlohmann::json::object();
    std::optional<nlohmann::json> d = TapEvent::jsonPayload();
    (*d)["d"] = direction_;
    return d;
}

void SwipeEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    TapEvent::encodeWithCoder(coder);
    // Kept as a signed 32-bit number; decode applies the same cast.
    coder.encodeInt64("direction", static_cast<std::int32_t>(direction_));
}

std::shared_ptr<platform::Codable> SwipeEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<SwipeEvent> event(new SwipeEvent());
    event->decodeTapFields(coder);
    event->direction_ = static_cast<std::uint64_t>(static_cast<std::int32_t>(coder.decodeInt64("direction")));
    return event;
}

}  // namespace tovik
