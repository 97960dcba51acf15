#pragma once
// The event marker's pairing client (a WebSocket to the portal's device browser). Until the client
// lands, start and stop do nothing and the client is never running nor registered.
namespace tovik {

class EventMarkerConnectionManager {
public:
    static EventMarkerConnectionManager& sharedInstance();

    void start();
    void stop();
    bool isRunning() const { return false; }
    bool registered() const { return false; }

    EventMarkerConnectionManager(const EventMarkerConnectionManager&) = delete;
    EventMarkerConnectionManager& operator=(const EventMarkerConnectionManager&) = delete;

private:
    EventMarkerConnectionManager() = default;
};

}  // namespace tovik
