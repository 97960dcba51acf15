#include "core/events/CustomEvent.h"

#include "core/events/LibraryLogger.h"

namespace tovik {

CustomEvent::CustomEvent(std::uint64_t id, std::string name, std::int64_t time, std::optional<std::string> key,
                         std::optional<nlohmann::json> value)
    : AbstractEvent(id, std::move(name), time), key_(std::move(key)), value_(std::move(value)) {}

std::optional<nlohmann::json> CustomEvent::jsonPayload() {
    const nlohmann::json& value = require(value_, "v");
    std::string text;
    try {
        text = value.dump();  // compact; object keys come out sorted
    } catch (const nlohmann::json::exception& error) {
        // Text that is not valid UTF-8: keep the properties, with the bad bytes replaced.
        libraryLogger()->error("error : {}", error.what());
        text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
    nlohmann::json d = payloadWithType();
    d["k"] = require(key_, "k");
    d["v"] = std::move(text);
    return d;
}

void CustomEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeOptionalString(coder, "customEventKey", key_);
    encodeDictionary(coder, "customEventValue", value_);
}

std::shared_ptr<platform::Codable> CustomEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<CustomEvent> event(new CustomEvent());
    event->decodeBase(coder);
    event->key_ = decodeOptionalString(coder, "customEventKey");
    event->value_ = decodeDictionary(coder, "customEventValue");
    return event;
}

}  // namespace tovik
