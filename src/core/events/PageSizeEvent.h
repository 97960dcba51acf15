#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// The size of a screen's content and of its window. The JSON form puts the window size under "avs"
// and the content size under "sz": the collection service reads them that way.
class PageSizeEvent : public AbstractEvent {
public:
    PageSizeEvent(std::int64_t availableWidth, std::int64_t availableHeight, std::int64_t windowWidth,
                  std::int64_t windowHeight);

    EventType eventType() const override { return EventType::PageSize; }
    std::string archiveClassName() const override { return "PageSizeEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    // {"w", "h"} dictionaries.
    const std::optional<nlohmann::json>& availableSize() const { return availableSize_; }
    const std::optional<nlohmann::json>& windowSize() const { return windowSize_; }

protected:
    PageSizeEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    std::optional<nlohmann::json> availableSize_;
    std::optional<nlohmann::json> windowSize_;
};

}  // namespace tovik
