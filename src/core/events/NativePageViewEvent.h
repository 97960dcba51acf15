/*
 * Holds the optional address and title of a page view between its creation and its output as JSON
 * or archive entries. An instance comes either filled from the public constructor or empty from
 * the protected one, which decode then fills.
 */
#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// A screen (page) view: the screen's address text and title.
class NativePageViewEvent : public AbstractEvent {
public:
    NativePageViewEvent(std::uint64_t id, std::string name, std::int64_t time, std::optional<std::string> url,
                        std::optional<std::string> title);

    EventType eventType() const override { return EventType::NativePageView; }
    std::string archiveClassName() const override { return "NativePageViewEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    const std::optional<std::string>& url() const { return url_; }
    const std::optional<std::string>& title() const { return title_; }

protected:
    NativePageViewEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    // Either may be empty; jsonPayload needs both.
    std::optional<std::string> url_;
    std::optional<std::string> title_;
};

}  // namespace tovik
