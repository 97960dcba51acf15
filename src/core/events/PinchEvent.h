/*
 * Extends a tap event with a pinch value, which the JSON payload carries under "e" and the archive
 * under "pinch".
 */
#pragma once
#include "core/events/TapEvent.h"

namespace tovik {

// A pinch: the tap fields plus whether the fingers closed or opened.
class PinchEvent : public TapEvent {
public:
    PinchEvent(std::int64_t x, std::int64_t y, const std::optional<std::string>& elementPath,
               std::optional<std::string> value, std::uint64_t pinch);

    EventType eventType() const override { return EventType::Pinch; }
    std::string archiveClassName() const override { return "PinchEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    std::uint64_t pinch() const { return pinch_; }

protected:
    // Gives decode a blank event, with pinch_ at 0 and the tap fields empty, to fill from the
    // archive.
    PinchEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    std::uint64_t pinch_ = 0;
};

}  // namespace tovik
