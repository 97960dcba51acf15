#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// A named event with properties, recorded by the app or by the library itself. The properties reach
// the collection service as a JSON text (compact, keys sorted) inside the event.
class CustomEvent : public AbstractEvent {
public:
    CustomEvent(std::uint64_t id, std::string name, std::int64_t time, std::optional<std::string> key,
                std::optional<nlohmann::json> value);

    EventType eventType() const override { return EventType::Custom; }
    std::string archiveClassName() const override { return "CustomEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    const std::optional<std::string>& key() const { return key_; }
    const std::optional<nlohmann::json>& value() const { return value_; }

protected:
    CustomEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;
    // Properties holding text that is not valid UTF-8 are logged each time they are written.
    bool payloadHasEffects() const override;

private:
    std::optional<std::string> key_;
    std::optional<nlohmann::json> value_;
};

}  // namespace tovik
