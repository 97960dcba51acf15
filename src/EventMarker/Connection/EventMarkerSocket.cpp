/*
 * Wraps one WebSocket: its callbacks feed incoming text to didReceiveMessage and record a close by
 * the peer. closed_ is shared by both ways of closing, so whichever comes first settles it.
 */
#include "EventMarker/Connection/EventMarkerSocket.h"

#include <nlohmann/json.hpp>

#include "platform/net/EmbeddedServer.h"
#include "platform/foundation/JSONSerialization.h"

namespace tovik {

std::shared_ptr<EventMarkerSocket> EventMarkerSocket::attach(const std::shared_ptr<platform::EmbeddedWebSocket>& socket) {
    std::shared_ptr<EventMarkerSocket> result(new EventMarkerSocket(socket));
    // A strong pointer here would form a cycle, as the wrapper owns the socket and the socket
    // holds these callbacks.
    std::weak_ptr<EventMarkerSocket> weak = result;
    socket->onMessage = [weak](const std::string& text) {
        if (auto self = weak.lock()) self->didReceiveMessage(text);
    };
    socket->onClose = [weak](int, const std::string&) {
        if (auto self = weak.lock()) self->closed_ = true;  // closed by the peer: nothing more is sent
    };
    return result;
}

void EventMarkerSocket::didReceiveMessage(const std::string& text) {
    // Counted before parsing, so text that is not valid JSON counts too.
    ++messages_;
    const auto message = platform::JSONSerialization::JSONObjectWithData(text).value_or(nullptr);
    if (!message.is_object()) return;
    auto it = message.find("action-type");
    if (it == message.end() || !it->is_string()) return;
    std::lock_guard lock(mutex_);
    lastActionType_ = it->get<std::string>();
    // "defineEvent" needs nothing more here.
}

void EventMarkerSocket::close() {
    // The exchange lets one caller through; later calls, and calls after the peer has closed, send
    // nothing.
    if (closed_.exchange(true)) return;
    if (socket_->isOpen()) socket_->send(nlohmann::json({{"title", kCloseTitle}}).dump());
    socket_->close();
}

bool EventMarkerSocket::isOpen() const { return !closed_.load() && socket_->isOpen(); }

std::optional<std::string> EventMarkerSocket::lastActionType() const {
    std::lock_guard lock(mutex_);
    return lastActionType_;
}

}  // namespace tovik
