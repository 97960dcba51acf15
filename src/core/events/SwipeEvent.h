#pragma once
#include "core/events/TapEvent.h"

namespace tovik {

// A swipe: the tap fields plus its direction.
class SwipeEvent : public TapEvent {
public:
    SwipeEvent(std::int64_t x, std::int64_t y, const std::optional<std::string>& elementPath,
               std::optional<std::string> value, std::uint64_t direction);

    EventType eventType() const override { return EventType::Swipe; }
    std::string archiveClassName() const override { return "SwipeEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    std::uint64_t direction() const { return direction_; }

protected:
    SwipeEvent() = default;
    // Without a position the "d" object is empty while the base members are still written.
    std::optional<nlohmann::json> jsonPayload() override;

private:
    std::uint64_t direction_ = 0;
};

}  // namespace tovik
