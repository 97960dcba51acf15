#include "core/events/CustomEvent.h"

#include "core/events/LibraryLogger.h"

namespace tovik {

namespace {
// Well-formed UTF-8 as the JSON writer accepts it: no overlong forms, no surrogates, nothing above
// U+10FFFF, no truncated sequence.
bool isWellFormedUtf8(const std::string& text) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size) {
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0) low = 0xA0;
            if (lead == 0xED) high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0) low = 0x90;
            if (lead == 0xF4) high = 0x8F;
        } else {
            return false;
        }
        if (size - i < length) return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high) return false;
        for (std::size_t k = 2; k < length; ++k) {
            if (bytes[i + k] < 0x80 || bytes[i + k] > 0xBF) return false;
        }
        i += length;
    }
    return true;
}

// Whether the JSON writer takes every text of the value (member names included) as it is.
bool writesAsIs(const nlohmann::json& value) {
    if (value.is_string()) return isWellFormedUtf8(value.get_ref<const std::string&>());
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!isWellFormedUtf8(it.key()) || !writesAsIs(it.value())) return false;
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
