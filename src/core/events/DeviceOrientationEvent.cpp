/*
 * Turns the width and height into text once, at construction, and uses that text for JSON and
 * archive alike. encodeWithCoder() and decode() must use the same three keys, or a restored event
 * loses a member.
 */
#include "core/events/DeviceOrientationEvent.h"

#include <cstdio>

namespace tovik {

namespace {
// Rounds to a whole number: 375.6 gives "376".
std::string wholeNumberText(double value) {
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%.f", value);
    return buffer;
}
}  // namespace

DeviceOrientationEvent::DeviceOrientationEvent(std::uint64_t id, std::string name, std::int64_t time,
                                               double width, double height, std::optional<std::string> orientation)
    : AbstractEvent(id, std::move(name), time),
      width_(wholeNumberText(width)),
      height_(wholeNumberText(height)),
      orientation_(std::move(orientation)) {}

std::optional<nlohmann::json> DeviceOrientationEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    d["w"] = require(width_, "w");
    d["h"] = require(height_, "h");
    // An absent orientation raises here, and asJsonDictionary() then gives an empty object for the
    // whole event.
    d["o"] = require(orientation_, "o");
    return d;
}

void DeviceOrientationEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeOptionalString(coder, "widthKey", width_);
    encodeOptionalString(coder, "heightKey", height_);
    encodeOptionalString(coder, "orientationKey", orientation_);
}

std::shared_ptr<platform::Codable> DeviceOrientationEvent::decode(platform::KeyedUnarchiver& coder) {
    // Plain new, since make_shared could not reach the protected constructor.
    std::shared_ptr<DeviceOrientationEvent> event(new DeviceOrientationEvent());
    event->decodeBase(coder);
    event->width_ = decodeOptionalString(coder, "widthKey");
    event->height_ = decodeOptionalString(coder, "heightKey");
    event->orientation_ = decodeOptionalString(coder, "orientationKey");
    return event;
}

}  // namespace tovik
