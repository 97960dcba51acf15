#pragma once
#include "core/events/AbstractEvent.h"
#include "platform/graphics/Geometry.h"

namespace tovik {

// A scroll view's content size when it is attached to a window, with its offset.
class ResizeEvent : public AbstractEvent {
public:
    ResizeEvent(platform::Size realViewSize, platform::Size screenSize, platform::Point position);

    EventType eventType() const override { return EventType::Resize; }
    std::string archiveClassName() const override { return "ResizeEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    // {"w", "h", "cw", "ch"} and {"x", "y"}.
    const std::optional<nlohmann::json>& sizeData() const { return sizeData_; }
    const std::optional<nlohmann::json>& position() const { return position_; }

protected:
    ResizeEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    std::optional<nlohmann::json> sizeData_;
    std::optional<nlohmann::json> position_;
};

}  // namespace tovik
