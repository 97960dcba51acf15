/*
 * Holds three texts that are set by the public constructor or filled in by decode(), and are only
 * read afterwards.
 */
#pragma once
#include "core/events/AbstractEvent.h"

namespace tovik {

// The interface orientation with the screen's width and height (whole points as text).
class DeviceOrientationEvent : public AbstractEvent {
public:
    DeviceOrientationEvent(std::uint64_t id, std::string name, std::int64_t time, double width, double height,
                           std::optional<std::string> orientation);

    EventType eventType() const override { return EventType::DeviceOrientation; }
    std::string archiveClassName() const override { return "DeviceOrientationEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    const std::optional<std::string>& width() const { return width_; }
    const std::optional<std::string>& height() const { return height_; }
    const std::optional<std::string>& orientation() const { return orientation_; }

protected:
    // Protected so that outside code must supply the values; decode() uses it and fills the
    // members itself.
    DeviceOrientationEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    // Optional because a decoded event may lack them; the public constructor always sets width and
    // height but may be given no orientation.
    std::optional<std::string> width_;
    std::optional<std::string> height_;
    std::optional<std::string> orientation_;
};

}  // namespace tovik
