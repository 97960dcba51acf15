#include "EventMarker/Connection/EventMarkerConnectionManager.h"

namespace tovik {

EventMarkerConnectionManager& EventMarkerConnectionManager::sharedInstance() {
    static EventMarkerConnectionManager* instance = new EventMarkerConnectionManager();
    return *instance;
}

void EventMarkerConnectionManager::start() {}

void EventMarkerConnectionManager::stop() {}

}  // namespace tovik
