#include "EventMarker/Connection/EventMarkerEventHandler.h"

namespace tovik {

EventMarkerEventHandler& EventMarkerEventHandler::sharedInstance() {
    static EventMarkerEventHandler* instance = new EventMarkerEventHandler();
    return *instance;
}

void EventMarkerEventHandler::sendEventMarkerEvent(const std::shared_ptr<TapEvent>&, const std::shared_ptr<platform::View>&) {
    // Nothing is sent until the device can be paired with the portal.
}

}  // namespace tovik
