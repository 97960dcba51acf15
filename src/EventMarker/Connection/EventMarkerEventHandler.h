#pragma once
// Turns each recorded tap into a click-event definition for the portal while the device is paired.
// Until the pairing client lands it takes the taps and does nothing with them.
#include <memory>

namespace tovik {

class TapEvent;
namespace platform {
class View;
}

class EventMarkerEventHandler {
public:
    static EventMarkerEventHandler& sharedInstance();

    // Called on the main thread after each recorded tap with the touched view (possibly null).
    void sendEventMarkerEvent(const std::shared_ptr<TapEvent>& event, const std::shared_ptr<platform::View>& view);

    EventMarkerEventHandler(const EventMarkerEventHandler&) = delete;
    EventMarkerEventHandler& operator=(const EventMarkerEventHandler&) = delete;

private:
    EventMarkerEventHandler() = default;
};

}  // namespace tovik
