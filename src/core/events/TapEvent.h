#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// A tap at a window position on an element: the element path and its visible title.
class TapEvent : public AbstractEvent {
public:
    // An absent element path raises the platform's exception.
    TapEvent(std::int64_t x, std::int64_t y, const std::optional<std::string>& elementPath,
             std::optional<std::string> value);

    EventType eventType() const override { return EventType::Tap; }
    std::string archiveClassName() const override { return "TapEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    // {"x", "y"}, {"elements": path}, the element title.
    const std::optional<nlohmann::json>& position() const { return position_; }
    const std::optional<nlohmann::json>& source() const { return source_; }
    const std::optional<std::string>& value() const { return value_; }

protected:
    TapEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;
    void decodeTapFields(const platform::KeyedUnarchiver& coder);

private:
    std::optional<nlohmann::json> position_;
    std::optional<nlohmann::json> source_;
    std::optional<std::string> value_;
};

}  // namespace tovik
