/*
 * Runs an embedded server that answers plain requests with 404, leaves the decision on upgrades to
 * the connection check and wraps an accepted socket. One wrapped socket is kept at a time, under
 * mutex_. All handlers are set before the server starts, and the destructor goes through stop().
 */
#include "EventMarker/Connection/EventMarkerHTTPServer.h"

#include "EventMarker/Connection/EventMarkerHTTPConnection.h"
#include "EventMarker/Connection/EventMarkerSocket.h"
#include "platform/net/EmbeddedServer.h"

namespace tovik {

EventMarkerHTTPServer::EventMarkerHTTPServer() = default;

EventMarkerHTTPServer::~EventMarkerHTTPServer() { stop(); }

bool EventMarkerHTTPServer::start(std::uint16_t port) {
    // A second call does not restart the server or look at `port`; call stop() first to change it.
    if (server_) return server_->isRunning();
    platform::EmbeddedServer::Options options;
    options.bindAddress = "127.0.0.1";  // never reachable from another machine
    options.port = port;
    options.threadName = "tovik.definemode";
    auto server = std::make_unique<platform::EmbeddedServer>(options);
    server->httpHandler = [](const platform::EmbeddedServer::Request&) {
        return platform::EmbeddedServer::Response{404, "text/plain", "Not Found"};
    };
    server->upgradeHandler = [](const platform::EmbeddedServer::Request& request,
                                platform::EmbeddedServer::UpgradeDecision decide) {
        EventMarkerHTTPConnection::shouldAcceptUpgrade(request.target, std::move(decide));
    };
    // The handler uses `this`, so the server must not outlive this object.
    server->socketHandler = [this](const std::shared_ptr<platform::EmbeddedWebSocket>& socket,
                                   const platform::EmbeddedServer::Request& request) {
        if (request.target.find("/eventmarker/") == std::string::npos) {
            socket->close();
            return;
        }
        auto fresh = EventMarkerSocket::attach(socket);
        std::shared_ptr<EventMarkerSocket> earlier;
        {
            std::lock_guard lock(mutex_);
            // Swapped under the lock but closed after it, so sending the closing message does not
            // hold up activeWebSocket().
            earlier = std::move(active_);
            active_ = fresh;
        }
        if (earlier) earlier->close();
    };
    if (!server->start()) return false;
    // Kept only after a successful start, so a failed one can be tried again.
    server_ = std::move(server);
    return true;
}

void EventMarkerHTTPServer::stop() {
    std::shared_ptr<EventMarkerSocket> active;
    {
        std::lock_guard lock(mutex_);
        active = std::move(active_);
    }
    // Closed while the server still runs, so that the closing message can go out.
    if (active) active->close();
    if (server_) server_->stop();
    server_.reset();
}

std::uint16_t EventMarkerHTTPServer::port() const { return server_ && server_->isRunning() ? server_->port() : 0; }

std::shared_ptr<EventMarkerSocket> EventMarkerHTTPServer::activeWebSocket() const {
    std::lock_guard lock(mutex_);
    return active_ && active_->isOpen() ? active_ : nullptr;
}

}  // namespace tovik
