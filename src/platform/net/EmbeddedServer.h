#pragma once
// The platform's embedded HTTP server with WebSocket upgrade (Boost.Beast), plain or over TLS.
// It serves the event marker's define-mode server and the local stand-in of the portal.
//
// Each server has one I/O thread of its own (named by its options); every handler runs there.
// A request is read whole (at most kMaximumRequestBytes), answered and the connection closed (no
// keep-alive). An upgrade request goes to the upgrade handler, which decides, now or later from any
// thread, whether the upgrade proceeds; a declined upgrade is answered 403. Accepted sockets go to
// the socket handler, which sets their message and close callbacks before the first frame is read.
//
// A socket never sends after it closed: send() then answers false and queues nothing.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace tovik::platform {

// One accepted WebSocket of an EmbeddedServer.
class TOVIK_EXPORT EmbeddedWebSocket {
public:
    virtual ~EmbeddedWebSocket() = default;
    // Queues a text frame; false once the socket is closing or closed.
    virtual bool send(const std::string& text) = 0;
    // Sends the queued frames, then a close frame. Idempotent.
    virtual void close(int code = 1000, const std::string& reason = "") = 0;
    virtual bool isOpen() const = 0;

    // Set from the socket handler (I/O thread). `onClose` runs once, when the peer closed or the
    // connection broke (not after close()).
    std::function<void(const std::string& text)> onMessage;
    std::function<void(int code, const std::string& reason)> onClose;
};

class TOVIK_EXPORT EmbeddedServer {
public:
    static constexpr std::size_t kMaximumRequestBytes = 1024 * 1024;
    static constexpr std::size_t kMaximumMessageBytes = 32 * 1024 * 1024;

    struct Request {
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers;  // lower-case names
        std::string body;
        bool isUpgrade = false;
        std::string header(const std::string& lowerCaseName) const {
            auto it = headers.find(lowerCaseName);
            return it == headers.end() ? std::string() : it->second;
        }
    };
    struct Response {
        int status = 404;
        std::string contentType = "text/plain";
        std::string body;
    };
    using HttpHandler = std::function<Response(const Request&)>;
    using UpgradeDecision = std::function<void(bool accept)>;
    using UpgradeHandler = std::function<void(const Request&, UpgradeDecision decide)>;
    using SocketHandler = std::function<void(const std::shared_ptr<EmbeddedWebSocket>&, const Request&)>;

    struct Options {
        std::string bindAddress = "127.0.0.1";
        std::uint16_t port = 0;  // 0: an ephemeral port
        // Both set: TLS with this certificate (PEM) and key (PEM).
        std::optional<std::string> certificatePem;
        std::optional<std::string> privateKeyPem;
        std::string threadName = "tovik.embedded";
        // When set, the server stops by itself this long after start.
        std::optional<double> timeLimitSeconds;
    };

    explicit EmbeddedServer(Options options);
    ~EmbeddedServer();
    EmbeddedServer(const EmbeddedServer&) = delete;
    EmbeddedServer& operator=(const EmbeddedServer&) = delete;

    // Set before start().
    HttpHandler httpHandler;        // none: 404
    UpgradeHandler upgradeHandler;  // none: every upgrade is accepted
    SocketHandler socketHandler;

    // Binds and starts the I/O thread; false when the address cannot be bound or the TLS material
    // is unusable.
    bool start();
    // Closes the listener and every connection and joins the I/O thread. Idempotent; not from the
    // server's own thread.
    void stop();
    bool isRunning() const;
    std::uint16_t port() const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace tovik::platform
