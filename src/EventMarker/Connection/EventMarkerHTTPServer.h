#pragma once
// The event marker's local define-mode server: an embedded HTTP server with WebSocket upgrade
// through which a browser could pair with the device directly. No operation of the library starts
// it (the pairing client's slot stays empty); it is complete so that it can be started on purpose.
//
// It listens on the loopback address only. Each request is handled by an EventMarkerHTTPConnection
// (the path and token check, and the confirmation alert that lets the upgrade proceed); an accepted
// upgrade whose path contains "/eventmarker/" replaces the active socket (the earlier one is closed)
// with a new EventMarkerSocket.
//
// Threads: the server's I/O thread ("tovik.definemode") runs the connections; the alert and its
// answer run on the main queue. The active socket is guarded by one lock.
#include <cstdint>
#include <memory>
#include <mutex>

namespace tovik {

namespace platform {
class EmbeddedServer;
}
class EventMarkerSocket;

class EventMarkerHTTPServer {
public:
    EventMarkerHTTPServer();
    ~EventMarkerHTTPServer();
    EventMarkerHTTPServer(const EventMarkerHTTPServer&) = delete;
    EventMarkerHTTPServer& operator=(const EventMarkerHTTPServer&) = delete;

    // Listens on 127.0.0.1:`port` (0: an ephemeral port); false when it cannot.
    bool start(std::uint16_t port = 0);
    void stop();
    // The listening port; 0 when not listening.
    std::uint16_t port() const;
    // The socket of the last accepted upgrade while it is open; none otherwise.
    std::shared_ptr<EventMarkerSocket> activeWebSocket() const;

private:
    std::unique_ptr<platform::EmbeddedServer> server_;
    mutable std::mutex mutex_;
    std::shared_ptr<EventMarkerSocket> active_;
};

}  // namespace tovik
