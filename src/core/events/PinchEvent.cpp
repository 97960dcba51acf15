/*
 * Adds one number to a tap: each step lets TapEvent handle the shared fields first, then writes or
 * reads the pinch value.
 */
#include "core/events/PinchEvent.h"

namespace tovik {

PinchEvent::PinchEvent(std::int64_t x, std::int64_t y, const std::optional<std::string>& elementPath,
                       std::optional<std::string> value, std::uint64_t pinch)
    : TapEvent(x, y, elementPath, std::move(value)), pinch_(pinch) {}

std::optional<nlohmann::json> PinchEvent::jsonPayload() {
    std::optional<nlohmann::json> d = TapEvent::jsonPayload();
    (*d)["e"] = pinch_;
    return d;
}

void PinchEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    TapEvent::encodeWithCoder(coder);
    // Only the low 32 bits are stored, as a signed number, and decode widens them again, so values
    // up to 2147483647 come back unchanged.
    coder.encodeInt64("pinch", static_cast<std::int32_t>(pinch_));
}

std::shared_ptr<platform::Codable> PinchEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<PinchEvent> event(new PinchEvent());
    event->decodeTapFields(coder);
    event->pinch_ = static_cast<std::uint64_t>(static_cast<std::int32_t>(coder.decodeInt64("pinch")));
    return event;
}

}  // namespace tovik
