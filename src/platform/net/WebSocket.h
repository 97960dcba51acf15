#pragma once
// The platform's WebSocket client: a "wss://host:port/target" connection over TLS (Boost.Beast on
// Asio SSL), text frames in and out.
//
// Trust: the server's chain is verified against the system roots plus NetworkSettings' extra trust
// anchor, and its host name against the certificate (SNI and the Host header carry the name of the
// address). There is no way to switch verification off; a refused server gets no frame.
// NetworkSettings' host override table decides where the connection really goes, as for HTTP.
//
// Threads: every connection of the process runs on one I/O thread ("tovik.websocket"), started on
// first use and never stopped. Delegate calls are delivered on the main queue. After close() (or the
// last reference going away) the delegate hears nothing more from this connection: what was already
// queued for it is dropped on delivery. Frames sent before close() go out before the close frame.
//
// The address carries credentials (a token in its path): log lines name only scheme, host and port.
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/net/NetError.h"

namespace tovik::platform {

class WebSocket;

class TOVIK_EXPORT WebSocketDelegate {
public:
    virtual ~WebSocketDelegate() = default;
    virtual void webSocketDidOpen(WebSocket& webSocket) {}
    virtual void webSocketDidReceiveMessage(WebSocket& webSocket, const std::string& text) {}
    // The connection could not be made (refused, trust, handshake) or broke; nothing more follows.
    virtual void webSocketDidFailWithError(WebSocket& webSocket, const NetError& error) {}
    // The server closed the connection; nothing more follows.
    virtual void webSocketDidClose(WebSocket& webSocket, int code, const std::string& reason, bool wasClean) {}
    virtual void webSocketDidReceivePong(WebSocket& webSocket) {}
};

enum class WebSocketReadyState { Connecting = 0, Open = 1, Closing = 2, Closed = 3 };

class TOVIK_EXPORT WebSocket : public std::enable_shared_from_this<WebSocket> {
public:
    // Frames larger than this are refused (the connection fails).
    static constexpr std::size_t kMaximumMessageSize = 16 * 1024 * 1024;

    static std::shared_ptr<WebSocket> create(std::string url);
    ~WebSocket();
    WebSocket(const WebSocket&) = delete;
    WebSocket& operator=(const WebSocket&) = delete;

    const std::string& url() const { return url_; }
    // The parts of the address; empty when it could not be parsed (open() then fails).
    const std::string& host() const { return host_; }
    std::uint16_t port() const { return port_; }
    const std::string& target() const { return target_; }

    // Held weakly; set before open(). Called on the main queue.
    std::weak_ptr<WebSocketDelegate> delegate;

    // Starts connecting (once). An address that cannot be parsed fails asynchronously.
    void open();
    // Queues a text frame; false (nothing queued) unless the connection is connecting or open.
    bool send(const std::string& text);
    // Sends the queued frames, then a close frame, then drops the connection. Idempotent.
    void close(int code = 1000, const std::string& reason = "");
    WebSocketReadyState readyState() const;

    // "wss://host:port" (no path: the path may carry credentials).
    std::string redactedUrl() const;

    struct Impl;

private:
    explicit WebSocket(std::string url);
    std::string url_;
    std::string host_;
    std::uint16_t port_ = 0;
    std::string target_;
    std::shared_ptr<Impl> impl_;
};

}  // namespace tovik::platform
