/*
 * Stores a tap's position and element path as dictionaries ready for output, next to an optional
 * title, and gives the derived gesture events shared code for JSON, archiving and restoring.
 */
#include "core/events/TapEvent.h"

namespace tovik {

TapEvent::TapEvent(std::int64_t x, std::int64_t y, const std::optional<std::string>& elementPath,
                   std::optional<std::string> value)
    : position_(nlohmann::json{{"x", x}, {"y", y}}), value_(std::move(value)) {
    // Raises out of the constructor without a path, so no event is created; an absent value is
    // accepted here and raises later in jsonPayload.
    source_ = nlohmann::json{{"elements", require(elementPath, "elements")}};
}

std::optional<nlohmann::json> TapEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    d["ps"] = require(position_, "ps");
    d["source"] = require(source_, "source");
    d["v"] = require(value_, "v");
    return d;
}

void TapEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeDictionary(coder, "position", position_);
    encodeDictionary(coder, "source", source_);
    encodeOptionalString(coder, "value", value_);
}

// Separate from decode so that derived classes can create their own type and fill it the same way.
void TapEvent::decodeTapFields(const platform::KeyedUnarchiver& coder) {
    decodeBase(coder);
    position_ = decodeDictionary(coder, "position");
    source_ = decodeDictionary(coder, "source");
    value_ = decodeOptionalString(coder, "value");
}

std::shared_ptr<platform::Codable> TapEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<TapEvent> event(new TapEvent());
    event->decodeTapFields(coder);
    return event;
}

}  // namespace tovik
