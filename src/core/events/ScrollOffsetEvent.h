/*
 * Holds one scroll offset as a ready-made dictionary, which jsonPayload writes under "ps" and the
 * archive keeps under "position".
 */
#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// A scroll view's content offset; negative offsets (rubber-banding) are written as 0.
class ScrollOffsetEvent : public AbstractEvent {
public:
    ScrollOffsetEvent(std::int64_t x, std::int64_t y);

    EventType eventType() const override { return EventType::ScrollOffset; }
    std::string archiveClassName() const override { return "ScrollOffsetEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    // {"x", "y"}.
    const std::optional<nlohmann::json>& position() const { return position_; }

protected:
    ScrollOffsetEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    // Filled by the public constructor or by decode; it is empty after the default constructor,
    // and jsonPayload raises while it is empty.
    std::optional<nlohmann::json> position_;
};

}  // namespace tovik
