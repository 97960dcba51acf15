#include "core/events/CustomEvent.h"

#include "core/StringUtilities.h"
#include "core/support/LibraryLogger.h"

namespace tovik {

namespace {
// Whether the JSON writer takes every text of the value (member names included) as it is.
bool writesAsIs(const nlohmann::json& value) {
    if (value.is_string()) return isWellFormedUTF8(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!isWellFormedUTF8(it.key()) || !writesAsIs(it.value())) return false;
        }
    } else if (value.is_array()) {
        for (const auto& element : value) {
            if (!writesAsIs(element)) return false;
        }
    }
    return true;
}
}  // namespace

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

bool CustomEvent::payloadHasEffects() const { return value_ && !writesAsIs(*value_); }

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
