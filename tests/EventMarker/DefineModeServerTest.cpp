// The local define-mode server started directly: path splitting, the token check, Accept and
// Reject of the upgrade through the confirmation alert, the replaced socket and the close message.
#include <gtest/gtest.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <future>

#include "EventMarker/Connection/EventMarkerHTTPConnection.h"
#include "EventMarker/Connection/EventMarkerHTTPServer.h"
#include "EventMarker/Connection/EventMarkerSocket.h"
#include "EventMarkerTestSupport.h"
#include "core/JWTSigner.h"

namespace tovik::eventmarkertest {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using tcp = asio::ip::tcp;
using nlohmann::json;

// Each test starts its own server and plays the browser against it. The browser's handshake blocks
// until the server answers, and that answer may depend on an alert the main run loop has to show,
// so openAsync() puts the browser on another thread while the test thread taps the alert and then
// calls finish(). The order is therefore start, openAsync, alert, finish. Times here are in
// seconds, the unit JSON Web Tokens use for their iat and exp claims, hence the division by 1000.
double now() { return platform::Clock::nowMilliseconds() / 1000.0; }

// The site id is both the default signing key and the issuer the tests expect, so a case can spoil
// either one alone.
std::string tokenWith(const json& claims, const std::string& key = kSiteId) { return JWTSigner::sign(claims, key); }
std::string validToken() { return tokenWith({{"iss", kSiteId}, {"iat", now()}, {"exp", now() + 7200}}); }

// A browser of the test's own: a plain WebSocket client on its own thread.
struct Browser {
    // Declared before the stream, which is built on it and must be destroyed first. The calls are
    // all synchronous, so nothing has to run this context.
    asio::io_context io;
    websocket::stream<tcp::socket> ws{io};
    // Keeps the outcome of the upgrade, so that a test can tell a declined upgrade from another
    // failure.
    beast::error_code handshake;

    // Connects and asks for the upgrade; blocks until the server answers it.
    bool open(std::uint16_t port, const std::string& target) {
        tcp::resolver resolver(io);
        beast::error_code ec;
        asio::connect(ws.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)), ec);
        // A failed connection also gives false but leaves `handshake` unset, so false alone does
        // not prove that the server declined.
        if (ec) return false;
        ws.handshake("127.0.0.1:" + std::to_string(port), target, handshake);
        return !handshake;
    }
    // The next text frame; "" when the connection closed instead.
    std::string read() {
        beast::flat_buffer buffer;
        beast::error_code ec;
        ws.read(buffer, ec);
        return ec ? std::string() : beast::buffers_to_string(buffer.data());
    }
};

class DefineModeServerTest : public PortalFixture {
protected:
    // The server stops first, while the fixture it ran under is still in place.
    void TearDown() override {
        server_.stop();
        PortalFixture::TearDown();
    }
    // Opens a browser on its own thread while the main run loop shows and answers the alert.
    std::future<bool> openAsync(Browser& browser, const std::string& target) {
        // The browser is captured by reference and must outlive the future. The tests declare it
        // first, so it is destroyed last, and the future's destructor waits for the thread. The
        // port is read on that thread, so the server must already be started.
        return std::async(std::launch::async, [this, &browser, target] { return browser.open(server_.port(), target); });
    }
    bool finish(std::future<bool>& future) {
        // Polls instead of calling get() at once, which would block this thread and keep the alert
        // from being handled. If the wait runs out, get() still blocks until the browser has its
        // answer.
        waitFor([&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10);
        return future.get();
    }
    EventMarkerHTTPServer server_;
};

TEST_F(DefineModeServerTest, PathSplitsIntoCodeAndToken) {
    struct Case {
        const char* path;
        std::optional<std::pair<std::string, std::string>> parts;
    };
    // A segment after the token is ignored, so "token=t/more" gives "t". The path without a
    // leading slash has an extra segment at its end, which gives it as many pieces as a good path,
    // so counting pieces would not be enough to refuse it. An empty code is refused too.
    const Case cases[] = {
        {"/eventmarker/123456/token=abc.def.ghi", std::pair<std::string, std::string>{"123456", "abc.def.ghi"}},
        {"/eventmarker/42/token=t/more", std::pair<std::string, std::string>{"42", "t"}},
        {"/eventmarker/123456/abc", std::nullopt},
        {"/eventmarker/123456", std::nullopt},
        {"/other/123456/token=t", std::nullopt},
        {"eventmarker/1/token=t/x", std::nullopt},
        {"/eventmarker//token=t", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const auto parts = EventMarkerHTTPConnection::parsePath(c.path);
        // Must stop the test on a mismatch, because both optionals are dereferenced below.
        ASSERT_EQ(parts.has_value(), c.parts.has_value());
        if (parts) {
            EXPECT_EQ(parts->code, c.parts->first);
            EXPECT_EQ(parts->token, c.parts->second);
        }
    }
}

TEST_F(DefineModeServerTest, TokenMustBeSignedForTheSiteAndNotExpired) {
    struct Case {
        const char* name;
        std::string token;
        bool valid;
    };
    // The refused tokens, apart from the garbage, each break one rule. The wrong issuer still
    // signs with the site's key, and the wrong key still names the site; both expire 60 s ahead,
    // so expiry cannot be what refuses them.
    const Case cases[] = {
        {"valid", validToken(), true},
        {"other_issuer", tokenWith({{"iss", "someone"}, {"exp", now() + 60}}), false},
        {"expired", tokenWith({{"iss", kSiteId}, {"exp", now() - 1}}), false},
        {"no_expiry", tokenWith({{"iss", kSiteId}}), false},
        {"other_key", tokenWith({{"iss", kSiteId}, {"exp", now() + 60}}, "another key"), false},
        {"garbage", "not-a-token", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EventMarkerHTTPConnection::tokenIsValid(c.token), c.valid);
    }
}

TEST_F(DefineModeServerTest, ListensOnLoopbackOnly) {
    ASSERT_TRUE(server_.start());
    EXPECT_NE(server_.port(), 0);
    EXPECT_EQ(manager().httpServerPort(), 0) << "the pairing client never starts it";
    // Drops the addresses set for testing, so that the loop probes this machine's own interfaces.
    platform::NetworkInterfaces::setAddressesForTesting(std::nullopt);
    std::size_t tried = 0;
    for (const auto& [name, address] : platform::NetworkInterfaces::ipv4Addresses()) {
        asio::io_context io;
        tcp::socket probe(io);
        beast::error_code ec;
        probe.connect(tcp::endpoint(asio::ip::make_address(address), server_.port()), ec);
        // Loopback addresses must connect; on others any error counts as unreachable. A machine
        // with no other address passes with only a log note.
        if (address.rfind("127.", 0) == 0) {
            EXPECT_FALSE(ec) << address;
        } else {
            EXPECT_TRUE(ec) << "reachable on " << name << " " << address;
            ++tried;
        }
    }
    if (tried == 0) GTEST_LOG_(INFO) << "no address besides loopback on this machine";
}

TEST_F(DefineModeServerTest, AcceptLetsTheUpgradeProceedAndRejectDeclinesIt) {
    ASSERT_TRUE(server_.start());
    Browser accepted;
    auto opening = openAsync(accepted, "/eventmarker/246810/token=" + validToken());
    auto alert = waitForAlert("Accept Connection?");
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->message(), "Please accept the connection only if the code in your browser matches this code: 246810");
    alert->tapActionWithTitle("Accept");
    ASSERT_TRUE(finish(opening));
    // Polled, because the browser's success is reported from its own thread and says nothing about
    // when the server makes the socket its active one.
    ASSERT_TRUE(waitFor([&] { return server_.activeWebSocket() != nullptr; }));
    accepted.ws.write(asio::buffer(std::string(R"({"action-type":"defineEvent"})")));
    ASSERT_TRUE(waitFor([&] { return server_.activeWebSocket() && server_.activeWebSocket()->messageCount() == 1; }));
    EXPECT_EQ(server_.activeWebSocket()->lastActionType(), "defineEvent");

    Browser rejected;
    auto declined = openAsync(rejected, "/eventmarker/13579/token=" + validToken());
    auto second = waitForAlert("Accept Connection?");
    ASSERT_TRUE(second);
    // Makes sure the wait found a new alert and not the one already answered.
    ASSERT_NE(second, alert);
    second->tapActionWithTitle("Reject");
    EXPECT_FALSE(finish(declined));
    // This code means that the server answered the request with a refusal instead of just dropping
    // the connection.
    EXPECT_EQ(rejected.handshake, websocket::error::upgrade_declined);
}

TEST_F(DefineModeServerTest, FailedChecksDeclineWithoutAnAlert) {
    ASSERT_TRUE(server_.start());
    // In turn: an expired token, a path without a token, and a good token under the wrong prefix.
    // The explicit std::string in the middle gives the list a single element type.
    for (const std::string target : {"/eventmarker/1/token=" + tokenWith({{"iss", kSiteId}, {"exp", now() - 10}}),
                                     std::string("/eventmarker/1/nothing"), "/elsewhere/1/token=" + validToken()}) {
        SCOPED_TRACE(target);
        Browser browser;
        auto opening = openAsync(browser, target);
        EXPECT_FALSE(finish(opening));
        EXPECT_EQ(topAlert(), nullptr);
    }
}

TEST_F(DefineModeServerTest, ANewSocketClosesTheFirstWithTheCloseMessageAndAPeerCloseSendsNothing) {
    ASSERT_TRUE(server_.start());
    Browser first;
    auto opening = openAsync(first, "/eventmarker/1/token=" + validToken());
    auto alert = waitForAlert("Accept Connection?");
    ASSERT_TRUE(alert);
    alert->tapActionWithTitle("Accept");
    ASSERT_TRUE(finish(opening));
    ASSERT_TRUE(waitFor([&] { return server_.activeWebSocket() != nullptr; }));
    // Kept so that it can be compared with its successor and asked for its state once the server
    // has moved on.
    auto firstSocket = server_.activeWebSocket();

    Browser second;
    auto reopening = openAsync(second, "/eventmarker/2/token=" + validToken());
    auto again = waitForAlert("Accept Connection?");
    ASSERT_TRUE(again);
    again->tapActionWithTitle("Accept");
    ASSERT_TRUE(finish(reopening));
    ASSERT_TRUE(waitFor([&] { return server_.activeWebSocket() && server_.activeWebSocket() != firstSocket; }));

    // The first browser hears the close message, then the close.
    auto heard = std::async(std::launch::async, [&] {
        // Read in a statement of its own, because the order in which function arguments are
        // evaluated is not fixed, and the close message has to be the first of the two reads.
        std::string message = first.read();
        return std::make_pair(message, first.read());
    });
    ASSERT_TRUE(waitFor([&] { return heard.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto [message, after] = heard.get();
    EXPECT_EQ(json::parse(message), json({{"title", "did close EventMarkerSocket"}}));
    // read() gives an empty string when the connection has closed, so no further message came in
    // between.
    EXPECT_EQ(after, "");
    EXPECT_FALSE(firstSocket->isOpen());

    // The second browser closes: the socket sends nothing after that, even when asked to close.
    auto secondSocket = server_.activeWebSocket();
    second.ws.close(websocket::close_code::normal);
    ASSERT_TRUE(waitFor([&] { return !secondSocket->isOpen(); }));
    secondSocket->close();
    // Once its peer has closed, the server has no active socket at all; it does not fall back to
    // the first one.
    EXPECT_EQ(server_.activeWebSocket(), nullptr);
}

}  // namespace
}  // namespace tovik::eventmarkertest
