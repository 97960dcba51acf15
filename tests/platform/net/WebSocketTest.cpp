// The WebSocket client's address parsing, and that a connection closed by its owner tells its
// delegate nothing more (the TLS and trust roads are exercised against the portal's stand-in).
#include <gtest/gtest.h>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

#include "platform/dispatch/RunLoop.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/WebSocket.h"

namespace tovik::platform {
namespace {

struct Recorder : WebSocketDelegate {
    int opens = 0, fails = 0, closes = 0;
    long lastCode = 0;
    void webSocketDidOpen(WebSocket&) override { ++opens; }
    void webSocketDidFailWithError(WebSocket&, const NetError& error) override {
        ++fails;
        lastCode = error.code;
    }
    void webSocketDidClose(WebSocket&, int, const std::string&, bool) override { ++closes; }
};

TEST(WebSocketTest, AddressesParseIntoHostPortAndTarget) {
    struct Case {
        const char* url;
        const char* host;
        int port;
        const char* target;
    };
    const Case cases[] = {
        {"wss://portal.tovik.com:8443/site/token=a.b.c", "portal.tovik.com", 8443, "/site/token=a.b.c"},
        {"wss://portal.tovik.com/x", "portal.tovik.com", 443, "/x"},
        {"wss://127.0.0.1:9000", "127.0.0.1", 9000, "/"},
        {"ws://portal.tovik.com:80/", "", 0, ""},      // plain text is refused
        {"wss://portal.tovik.com:0/", "", 0, ""},
        {"wss://portal.tovik.com:70000/", "", 0, ""},
        {"wss://user@portal.tovik.com/", "", 0, ""},
        {"wss://portal.tovik.com/a b", "", 0, ""},
        {"wss://:443/", "", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        auto ws = WebSocket::create(c.url);
        EXPECT_EQ(ws->host(), c.host);
        EXPECT_EQ(ws->port(), c.port);
        EXPECT_EQ(ws->target(), c.target);
        EXPECT_EQ(ws->redactedUrl().find("token"), std::string::npos);
    }
}

TEST(WebSocketTest, UnparsableAddressFailsOnTheMainQueue) {
    RunLoop::main().adoptCurrentThreadAsMain();
    auto delegate = std::make_shared<Recorder>();
    auto ws = WebSocket::create("ws://insecure.example/");
    ws->delegate = delegate;
    ws->open();
    EXPECT_EQ(delegate->fails, 0) << "not on the caller's stack";
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return delegate->fails == 1; }, 10));
    EXPECT_EQ(delegate->lastCode, URLErrorUnsupportedURL);
    EXPECT_FALSE(ws->send("x"));
}

TEST(WebSocketTest, ClosedByItsOwnerItTellsNothingMore) {
    RunLoop::main().adoptCurrentThreadAsMain();
    // A listener that accepts at the TCP level and never answers the TLS handshake.
    boost::asio::io_context io;
    boost::asio::ip::tcp::acceptor listener(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
    NetworkSettings::shared().setHostOverride("silent.tovik.com:443", "127.0.0.1:" + std::to_string(listener.local_endpoint().port()));
    auto delegate = std::make_shared<Recorder>();
    auto ws = WebSocket::create("wss://silent.tovik.com/");
    ws->delegate = delegate;
    ws->open();
    EXPECT_TRUE(ws->send("queued while connecting"));
    RunLoop::main().runFor(0.2);
    ws->close();
    EXPECT_FALSE(ws->send("after close"));
    listener.close();  // the peer goes away: without the close this would be reported
    // The close is carried out on the I/O thread; once it is, anything it reported would already be
    // queued on the main queue, which the last pump drains.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return ws->readyState() == WebSocketReadyState::Closed; }, 20));
    RunLoop::main().runFor(0.3);
    NetworkSettings::shared().removeHostOverride("silent.tovik.com:443");
    EXPECT_EQ(delegate->opens + delegate->fails + delegate->closes, 0);
    EXPECT_EQ(ws->readyState(), WebSocketReadyState::Closed);
}

}  // namespace
}  // namespace tovik::platform
