#pragma once
// The define-mode server's socket to a browser. It reads the "action-type" key of incoming JSON
// messages ("defineEvent" has no further effect). Closing it from this side sends the JSON text of
// {"title": "did close EventMarkerSocket"} and then the close frame; once the socket has closed
// (by the peer or broken) nothing is sent on it.
#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tovik {

namespace platform {
class EmbeddedWebSocket;
}

class EventMarkerSocket : public std::enable_shared_from_this<EventMarkerSocket> {
public:
    static constexpr const char* kCloseTitle = "did close EventMarkerSocket";

    static std::shared_ptr<EventMarkerSocket> attach(const std::shared_ptr<platform::EmbeddedWebSocket>& socket);

    // Sends the closing message, then closes. Idempotent.
    void close();
    bool isOpen() const;
    // The "action-type" of the last JSON message received, and how many messages came.
    std::optional<std::string> lastActionType() const;
    std::size_t messageCount() const { return messages_.load(); }

private:
    explicit EventMarkerSocket(std::shared_ptr<platform::EmbeddedWebSocket> socket) : socket_(std::move(socket)) {}
    void didReceiveMessage(const std::string& text);

    std::shared_ptr<platform::EmbeddedWebSocket> socket_;
    mutable std::mutex mutex_;
    std::optional<std::string> lastActionType_;
    std::atomic<std::size_t> messages_{0};
    std::atomic<bool> closed_{false};
};

}  // namespace tovik
