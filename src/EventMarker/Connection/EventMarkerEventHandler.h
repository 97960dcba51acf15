#pragma once
// Turns each recorded tap into a click-event definition for the portal: a "define-event" message
// naming the tapped element, its screen, its path and title, with a PNG picture of the element as
// rendered, its sensitive views painted over as in a video frame. Taps are taken only
// while the pairing client is registered; keyboard views are ignored; the message is built on the
// main queue after the tap's own handling and handed to the pairing client, which sends it only
// while the device is paired.
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "EventMarker/Connection/EventMarkerEvent.h"
#include "platform/graphics/Geometry.h"

namespace tovik {

class AbstractEvent;
namespace platform {
class View;
class Image;
}  // namespace platform

class EventMarkerEventHandler {
public:
    static EventMarkerEventHandler& sharedInstance();

    // The keyboard classes whose taps (and taps on their direct subviews) define nothing.
    static bool isIgnoredKeyboardClass(const std::string& className);

    // Called on the main thread after each recorded tap with the touched view (possibly null).
    void sendEventMarkerEvent(const std::shared_ptr<AbstractEvent>& event, const std::shared_ptr<platform::View>& view);

    // The define-event message for `details` and the view the picture is taken of.
    nlohmann::json messageWithEvent(const EventMarkerEvent& details, const std::shared_ptr<platform::View>& view,
                                    const std::optional<std::string>& actionMethod);
    // The event definition ("eventPayload").
    nlohmann::json dictionaryWithEvent(const EventMarkerEvent& details);
    // The picture of `view` as rendered in its window (the key window, as a rule) with the video's mask
    // pass applied: its frame's size in points, as pixels. None for a sensitive view off screen.
    std::shared_ptr<platform::Image> imageWithView(const std::shared_ptr<platform::View>& view);
    std::shared_ptr<platform::Image> getSubImageFrom(const std::shared_ptr<platform::Image>& image, const platform::Rect& rect);
    // Base64 of the PNG, in lines of 64 characters separated by CR LF; none without a picture.
    std::optional<std::string> encodeToBase64String(const std::shared_ptr<platform::Image>& image);

    EventMarkerEventHandler(const EventMarkerEventHandler&) = delete;
    EventMarkerEventHandler& operator=(const EventMarkerEventHandler&) = delete;

private:
    EventMarkerEventHandler() = default;
};

}  // namespace tovik
