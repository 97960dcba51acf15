// The pairing client against the stand-in portal over TLS on loopback: the address and its token
// (checked with an HMAC of the test's own), every message, the alerts and their answers, failures,
// replaced connections and stop.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <cmath>

#include "EventMarkerTestSupport.h"
#include "core/JWTSigner.h"
#include "devserver/ServerCertificate.h"
#include "platform/net/EmbeddedServer.h"

namespace tovik::eventmarkertest {
namespace {

using nlohmann::json;

// Base64URL without padding, decoded by hand (independent of the library's token module).
std::string base64UrlDecode(std::string text) {
    // The URL alphabet differs from plain Base64 in two characters, so '-' becomes '+' and '_'
    // becomes '/'. The padding that tokens leave off is then put back, because EVP_DecodeBlock
    // takes whole groups of four: "QQ" becomes "QQ==".
    for (auto& c : text) c = c == '-' ? '+' : c == '_' ? '/' : c;
    while (text.size() % 4) text += '=';
    // Four characters decode to three bytes, so the buffer already has the full size before
    // OpenSSL writes into it.
    std::string out(text.size() / 4 * 3, '\0');
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()), reinterpret_cast<const unsigned char*>(text.data()),
                            static_cast<int>(text.size()));
    if (n < 0) return "";
    // EVP_DecodeBlock counts the padding as decoded zero bytes, so one byte per '=' is cut off the
    // end. "QQ==" gives n = 3 and pad = 2, which leaves the single byte "A"; keeping the zeros
    // would make the signature comparison fail.
    std::size_t pad = text.size() >= 2 && text[text.size() - 2] == '=' ? 2 : text.back() == '=' ? 1 : 0;
    out.resize(static_cast<std::size_t>(n) - pad);
    return out;
}

// One-shot HMAC-SHA256 returned as raw bytes, not hex, so that it compares directly with the
// decoded third part of the token. Computing it here keeps the check apart from JWTSigner, whose
// own mistakes would otherwise agree with themselves.
std::string hmacSha256(const std::string& key, const std::string& message) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
         message.size(), digest, &length);
    // The length is passed explicitly because a digest may contain zero bytes. OpenSSL sets it to
    // 32 for SHA-256, less than the EVP_MAX_MD_SIZE bytes reserved.
    return std::string(reinterpret_cast<char*>(digest), length);
}

// The fields common to the device's messages; each test adds the type and, where needed, the code.
// Name and address come from the fixture, whose interface list has two en0 entries, and the later
// one is expected here. The port varies by message: "0" when registering and disconnecting,
// "12344" when accepting and rejecting.
json deviceFields(const std::string& port) {
    return {{"siteId", kSiteId}, {"deviceName", "Test Phone"}, {"deviceIP", "192.168.1.20"}, {"port", port}};
}

using EventMarkerPortalTest = PortalFixture;

// Takes the request target apart as a server would: site segment, then header, claims and
// signature of the token. The registration frame is awaited first, since it can only arrive once
// the upgrade is complete and the connection is on record.
TEST_F(EventMarkerPortalTest, TargetAndTokenAsThePortalChecksThem) {
    // Rounded down because the claim may be in whole seconds: a start at 100.9 s can be stamped
    // 100, which would fall below an unrounded lower bound.
    const double before = std::floor(platform::Clock::nowMilliseconds() / 1000.0);
    manager().start();
    ASSERT_TRUE(waitFor([&] { return framesOfType("register-device") == 1; }));
    const auto connections = portal().connections();
    ASSERT_EQ(connections.size(), 1u);
    ASSERT_TRUE(connections[0].accepted) << connections[0].error;
    // The site identifier is one percent-encoded path segment.
    const std::string prefix = "/site%207%2F%C3%A9/token=";
    // In "site 7/é" the space becomes %20, the slash %2F and the two UTF-8 bytes of é %C3%A9. An
    // unescaped slash would split the identifier into two path segments.
    ASSERT_EQ(connections[0].target.compare(0, prefix.size(), prefix), 0) << connections[0].target;

    const std::string token = connections[0].target.substr(prefix.size());
    // A token has two dots, so searching from both ends finds the borders of its three parts. With
    // one dot, or none, both searches give the same result and the next assertion stops the test
    // before any substring is taken.
    const auto first = token.find('.'), second = token.rfind('.');
    ASSERT_NE(first, second);
    const json header = json::parse(base64UrlDecode(token.substr(0, first)));
    const json claims = json::parse(base64UrlDecode(token.substr(first + 1, second - first - 1)));
    EXPECT_EQ(header["alg"], "HS256");
    // The signature covers the encoded header and claims with the dot between them, exactly as
    // sent, so the text is not decoded and encoded again. The key is the plain identifier, not its
    // percent-encoded form from the path.
    EXPECT_EQ(base64UrlDecode(token.substr(second + 1)), hmacSha256(kSiteId, token.substr(0, second)))
        << "signed with the site identifier's text";
    EXPECT_EQ(claims["iss"], kSiteId);
    EXPECT_GE(claims["iat"].get<double>(), before);
    // Five seconds of slack allow for a slow machine between reading the clock and signing. The
    // expiry is compared with iat itself, so the two-hour lifetime is checked exactly.
    EXPECT_LE(claims["iat"].get<double>(), before + 5);
    EXPECT_EQ(claims["exp"].get<long>() - claims["iat"].get<long>(), 7200);
    EXPECT_FALSE(claims.contains("token")) << "the access token is not part of the token";
    EXPECT_EQ(token.find(kAccessToken), std::string::npos);
}

// The whole life of one pairing, in order: register, confirm, accept, the same code repeated,
// stop. Each step waits for the frame to reach the portal before its content is read, because
// frames()[0] on an empty list would be out of range.
TEST_F(EventMarkerPortalTest, RegistersThenAcceptsTheShownCodeAndStops) {
    portal().setConfirmationCode("271828");
    auto confirmation = startUntilConfirmation();
    ASSERT_TRUE(confirmation);
    json registration = deviceFields("0");
    registration["type"] = "register-device";
    ASSERT_EQ(framesOfType("register-device"), 1u);
    // Comparing whole JSON objects makes an extra field fail as surely as an absent one.
    EXPECT_EQ(*portal().framesOfType("register-device")[0].message, registration) << "every device field, nothing more";
    const std::string wire = portal().framesOfType("register-device")[0].text;
    // dump() without arguments writes no spaces, orders the keys alphabetically and leaves
    // non-ASCII text unescaped, so this pins the exact bytes: "deviceIP" comes first and "type"
    // last.
    EXPECT_EQ(wire, registration.dump()) << "compact JSON, UTF-8 as is";
    EXPECT_EQ(confirmation->message(),
              "Please accept the connection only if the code in your browser matches this code: 271828");
    EXPECT_EQ(manager().currentConfirmationCode(), "271828");
    EXPECT_FALSE(manager().paired());

    ASSERT_TRUE(confirmation->tapActionWithTitle("Accept"));
    ASSERT_TRUE(waitFor([&] { return framesOfType("accept-connection") == 1; }));
    json accept = deviceFields("12344");
    accept["type"] = "accept-connection";
    accept["confirmationCode"] = "271828";
    EXPECT_EQ(*portal().framesOfType("accept-connection")[0].message, accept);
    EXPECT_TRUE(manager().paired());

    // The same code again shows no second alert and keeps the pairing.
    dismissAlerts();
    ASSERT_EQ(portal().sendToDevices({{"type", "connect"}, {"confirmationCode", "271828"}}), 1u);
    // That something does not happen cannot be waited for with a predicate, so the run loop simply
    // runs for a while before the checks. Without it they would pass before the frame had arrived.
    settle(0.5);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_TRUE(manager().paired());

    manager().stop();
    EXPECT_FALSE(manager().isRunning());
    // The manager already reports that it is not running, yet the goodbye must still leave: stop
    // has to let this frame out before the socket goes away.
    ASSERT_TRUE(waitFor([&] { return framesOfType("disconnect-device") == 1; }));
    json disconnect = deviceFields("0");
    disconnect["type"] = "disconnect-device";
    EXPECT_EQ(*portal().framesOfType("disconnect-device")[0].message, disconnect);
    auto stopped = waitForAlert("Event Marker Stopped");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->message(), "");
    EXPECT_FALSE(manager().registered());
    EXPECT_FALSE(manager().paired());
    EXPECT_EQ(manager().currentConfirmationCode(), "271828") << "the code survives stop";
}

TEST_F(EventMarkerPortalTest, StoppedAndStartedAgainInOneProcessPairsWithTheFreshCode) {
    // The client keeps the last code across stop; the portal gives every registration a new one, so
    // the second start shows a confirmation again and pairs.
    auto first = startUntilConfirmation();
    ASSERT_TRUE(first);
    ASSERT_TRUE(first->tapActionWithTitle("Accept"));
    // Both conditions are needed: paired() is the client's own state, while the frame count shows
    // that the portal has received the acceptance. Stopping on the first alone could race with the
    // frame.
    ASSERT_TRUE(waitFor([&] { return manager().paired() && framesOfType("accept-connection") == 1; }));
    manager().stop();
    ASSERT_TRUE(waitForAlert("Event Marker Stopped"));
    dismissAlerts();
    // Waits until the portal has seen the first socket close, so that the second registration is
    // not mixed up with a connection still shutting down.
    ASSERT_TRUE(waitFor([&] { return portal().openDeviceCount() == 0; }, 5));
    EXPECT_FALSE(manager().paired());

    auto second = startUntilConfirmation();
    ASSERT_TRUE(second) << "a second registration in the same process is asked to confirm";
    const auto codes = portal().issuedConfirmationCodes();
    ASSERT_GE(codes.size(), 2u);
    // Counted from the end, so codes issued earlier by the same portal do no harm. With five codes
    // on record, indexes 3 and 4 are used.
    const std::string& firstCode = codes[codes.size() - 2];
    const std::string& secondCode = codes.back();
    EXPECT_NE(firstCode, secondCode);
    EXPECT_EQ(second->message(),
              "Please accept the connection only if the code in your browser matches this code: " + secondCode);
    ASSERT_TRUE(second->tapActionWithTitle("Accept"));
    ASSERT_TRUE(waitFor([&] { return manager().paired() && framesOfType("accept-connection") == 2; }));
    const auto accepts = portal().framesOfType("accept-connection");
    EXPECT_EQ((*accepts[0].message)["confirmationCode"], firstCode);
    EXPECT_EQ((*accepts[1].message)["confirmationCode"], secondCode);
    EXPECT_EQ(framesOfType("register-device"), 2u);
}

TEST_F(EventMarkerPortalTest, WaitingForConnectionAlertTellsWhereToSelectTheDevice) {
    manager().start();
    ASSERT_TRUE(waitFor([&] { return manager().registered(); }));
    // The portal's two frames arrive together: the information alert sits under the confirmation.
    auto confirmation = waitForAlert("Accept Connection?");
    ASSERT_TRUE(confirmation);
    // Alerts stack by presentation, so the one underneath is reached through the confirmation's
    // presenting controller. The cast gives null if the confirmation was presented straight from
    // the root controller.
    auto waiting = std::dynamic_pointer_cast<platform::AlertController>(confirmation->presentingViewController());
    ASSERT_TRUE(waiting);
    EXPECT_EQ(waiting->title(), "Waiting For Connection");
    EXPECT_EQ(waiting->message(), "You can now select this device from iOS Event Marker in Portal");
    ASSERT_EQ(waiting->actions().size(), 1u);
    EXPECT_EQ(waiting->actions()[0]->title(), "Got It");
}

TEST_F(EventMarkerPortalTest, IgnoredFramesAndFramesOfOtherConnectionsChangeNothing) {
    portal().setConfirmationCode("111111");
    auto confirmation = startUntilConfirmation();
    ASSERT_TRUE(confirmation);
    confirmation->tapActionWithTitle("Reject");
    dismissAlerts();
    auto current = manager().webSocket();
    ASSERT_TRUE(current);
    // Each frame fails in its own way: a type with nothing to do, an array instead of an object,
    // invalid JSON, a type that is not a string, and no type at all. They go straight to the
    // callback, and the code 999999 in the last would show up below if it were taken over.
    for (const char* frame : {R"({"type":"status","status":"Pending"})", R"(["connect"])", "not json", R"({"type":7})",
                              R"({"confirmationCode":"999999"})"})
        manager().webSocketDidReceiveMessage(*current, frame);
    // A connection that is not the current one is not listened to.
    auto stranger = platform::WebSocket::create("wss://portal.tovik.com:8443/");
    manager().webSocketDidReceiveMessage(*stranger, R"({"type":"connect","confirmationCode":"999999"})");
    // Close and failure from a foreign socket matter as much as its messages: after a restart, a
    // late callback from the replaced connection must not stop the new one.
    manager().webSocketDidClose(*stranger, 1000, "not mine", true);
    manager().webSocketDidFailWithError(*stranger, platform::NetError{});
    settle(0.3);
    EXPECT_EQ(topAlert(), nullptr);
    EXPECT_EQ(manager().currentConfirmationCode(), "111111");
    EXPECT_TRUE(manager().registered());
    EXPECT_EQ(manager().webSocket(), current);
    // The portal lives as long as the suite, not the test, so the code used here is not left
    // behind as its setting.
    portal().setConfirmationCode("482913");
}

TEST_F(EventMarkerPortalTest, ConnectWithoutCodeClearsItSoAcceptSendsNothing) {
    auto confirmation = startUntilConfirmation();
    ASSERT_TRUE(confirmation);
    ASSERT_EQ(portal().sendToDevices({{"type", "connect"}}), 1u);
    // The tap must come after the client has handled the frame. Tapped earlier, Accept would still
    // find the old code and pair.
    ASSERT_TRUE(waitFor([&] { return !manager().currentConfirmationCode().has_value(); }));
    settle(0.3);
    EXPECT_EQ(topAlert(), confirmation) << "no alert without a code";

    confirmation->tapActionWithTitle("Accept");
    settle(0.5);
    EXPECT_EQ(framesOfType("accept-connection"), 0u);
    EXPECT_FALSE(manager().paired()) << "the code the alert showed is no longer held";
}

TEST_F(EventMarkerPortalTest, AcceptOfAnEarlierCodeDoesNotPairWithTheNewOne) {
    portal().setConfirmationCode("100001");
    auto first = startUntilConfirmation();
    ASSERT_TRUE(first);
    ASSERT_EQ(portal().sendToDevices({{"type", "connect"}, {"confirmationCode", "200002"}}), 1u);
    // The held code is awaited first because the title alone cannot tell the alerts apart: both
    // are "Accept Connection?", and the first would satisfy the search at once.
    ASSERT_TRUE(waitFor([&] { return manager().currentConfirmationCode() == std::optional<std::string>("200002"); }));
    auto second = waitForAlert("Accept Connection?");
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    // The earlier alert's Accept: the code it showed is not the held one.
    first->actions()[0]->handler()(*first->actions()[0]);
    settle(0.3);
    EXPECT_EQ(framesOfType("accept-connection"), 0u);
    EXPECT_FALSE(manager().paired());
}

TEST_F(EventMarkerPortalTest, RejectSendsRejectAndLeavesTheDeviceUnpaired) {
    portal().setConfirmationCode("314159");
    auto confirmation = startUntilConfirmation();
    ASSERT_TRUE(confirmation);
    ASSERT_TRUE(confirmation->tapActionWithTitle("Reject"));
    ASSERT_TRUE(waitFor([&] { return framesOfType("reject-connection") == 1; }));
    json reject = deviceFields("12344");
    reject["type"] = "reject-connection";
    reject["confirmationCode"] = "314159";
    EXPECT_EQ(*portal().framesOfType("reject-connection")[0].message, reject);
    EXPECT_FALSE(manager().paired());
    // Rejecting leaves the socket open, so this frame could physically be sent; the pairing state
    // is what has to hold it back.
    manager().sendMessage({{"type", "define-event"}, {"title", "Tap on X"}}, nullptr);
    settle(0.3);
    EXPECT_EQ(framesOfType("define-event"), 0u) << "nothing is defined while unpaired";
}

TEST_F(EventMarkerPortalTest, ServerCloseShowsItsReasonAndStops) {
    auto confirmation = startUntilConfirmation();
    ASSERT_TRUE(confirmation);
    dismissAlerts();
    // 1001 is the WebSocket status for an endpoint that is going away. The reason text travels in
    // the close frame and is expected in the alert unchanged.
    portal().closeDevices(1001, "Portal going away");
    auto closed = waitForAlert("Connection Closed");
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->message(), "Portal going away");
    EXPECT_FALSE(manager().isRunning());
    EXPECT_FALSE(manager().registered());
}

TEST_F(EventMarkerPortalTest, TwoStartsLeaveTheSecondConnectionOnly) {
    manager().start();
    ASSERT_TRUE(waitFor([&] { return manager().registered(); }));
    dismissAlerts();
    manager().start();  // while the first connection is open and registered
    // connections() keeps a record of both attempts, while openDeviceCount() counts the live ones.
    // Waiting for two records and then for one open device shows that the second was made and the
    // first really ended.
    ASSERT_TRUE(waitFor([&] { return portal().connections().size() == 2 && framesOfType("register-device") == 2; }));
    ASSERT_TRUE(waitFor([&] { return portal().openDeviceCount() == 1; }));
    const auto second = manager().webSocket();
    // Gives late callbacks of the first socket time to arrive; if one were taken for the current
    // connection, it would clear or stop the second here.
    settle(0.5);
    EXPECT_EQ(manager().webSocket(), second);
    EXPECT_EQ(portal().openDeviceCount(), 1u) << "the first connection was closed, not just forgotten";
    EXPECT_EQ(framesOfType("disconnect-device"), 0u) << "the dropped connection says no goodbye";
    EXPECT_TRUE(manager().isRunning());
}

TEST_F(EventMarkerPortalTest, StopWhenNothingRunsStillShowsStopped) {
    manager().stop();
    auto stopped = waitForAlert("Event Marker Stopped");
    ASSERT_TRUE(stopped);
    EXPECT_EQ(portal().connections().size(), 0u);
}

// ---- failures that open nothing or fail to connect -----------------------------------------------

class EventMarkerRefusalTest : public PortalFixture {};

// The probe server is started only to be given a free port number and is stopped before the client
// starts, so the connection is refused at once rather than timing out.
TEST_F(EventMarkerRefusalTest, RefusedPortShowsConnectionError) {
    // A port with no listener behind the portal's name.
    platform::EmbeddedServer probe({});
    ASSERT_TRUE(probe.start());
    const auto freePort = probe.port();
    probe.stop();
    platform::NetworkSettings::shared().setHostOverride("portal.tovik.com:9443", "127.0.0.1:" + std::to_string(freePort));
    SDKConfigManager::sharedInstance().setCurrentConfiguration(portalConfiguration("portal.tovik.com", "9443"));
    manager().start();
    auto error = waitForAlert("Connection Error");
    // The override belongs to shared settings and is removed before the assertion, because a
    // failed ASSERT returns from the test and would leave it in place for later ones.
    platform::NetworkSettings::shared().removeHostOverride("portal.tovik.com:9443");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "Could not connect to the server.");
    EXPECT_FALSE(manager().isRunning());
}

TEST_F(EventMarkerRefusalTest, UntrustedCertificateIsRefusedWithNothingSent) {
    // A portal whose certificate no trust anchor vouches for.
    devserver::PortalService untrusted;
    untrusted.setSiteId(kSiteId);
    // The certificate carries the right host name, so the absent trust anchor is the only ground
    // for refusal. The test for another host below turns this round: known anchor, wrong name.
    auto certificate = devserver::ServerCertificate::generate({"portal.tovik.com"});
    ASSERT_TRUE(certificate);
    ASSERT_TRUE(untrusted.startListening(*certificate, {}));
    platform::NetworkSettings::shared().setHostOverride("portal.tovik.com:9444", untrusted.overrideTarget());
    SDKConfigManager::sharedInstance().setCurrentConfiguration(portalConfiguration("portal.tovik.com", "9444"));
    manager().start();
    auto error = waitForAlert("Connection Error");
    platform::NetworkSettings::shared().removeHostOverride("portal.tovik.com:9444");
    ASSERT_TRUE(error);
    EXPECT_NE(error->message()->find("certificate"), std::string::npos) << *error->message();
    // The handshake has to fail before the HTTP upgrade, since the request target already contains
    // the signed token. An empty connection list shows that it never left the device.
    EXPECT_TRUE(untrusted.connections().empty()) << "no upgrade request reached the server";
    EXPECT_EQ(untrusted.frameCount(), 0u);
}

TEST_F(EventMarkerRefusalTest, CertificateForAnotherHostIsRefused) {
    devserver::PortalService other;
    other.setSiteId(kSiteId);
    // Trusted (it is the anchor's own certificate) but issued for other names.
    auto certificate = env_->server().certificate();
    ASSERT_TRUE(certificate);
    ASSERT_TRUE(other.startListening(*certificate, {}));
    // The override changes only where the socket connects. The certificate must still be matched
    // against the configured name, devices.example.net, and not against the loopback address.
    platform::NetworkSettings::shared().setHostOverride("devices.example.net:9445", other.overrideTarget());
    SDKConfigManager::sharedInstance().setCurrentConfiguration(portalConfiguration("devices.example.net", "9445"));
    manager().start();
    auto error = waitForAlert("Connection Error");
    platform::NetworkSettings::shared().removeHostOverride("devices.example.net:9445");
    ASSERT_TRUE(error);
    EXPECT_TRUE(other.connections().empty());
}

TEST_F(EventMarkerRefusalTest, UnusableAddressOrPortOrCredentialsOpenNothing) {
    struct Case {
        const char* name;
        std::string address, port;
        std::optional<std::string> siteId, token;
    };
    // Each row spoils one value and keeps the others usable, so a refusal points to that value.
    // 65536 is one above the largest port, and "84a3" would pass as 84 with a parser that stops at
    // the first letter. The address rows carry characters that would change the meaning of a URL
    // built by joining strings.
    const Case cases[] = {
        {"port_zero", "portal.tovik.com", "0", kSiteId, kAccessToken},
        {"port_too_big", "portal.tovik.com", "65536", kSiteId, kAccessToken},
        {"port_not_a_number", "portal.tovik.com", "84a3", kSiteId, kAccessToken},
        {"port_negative", "portal.tovik.com", "-1", kSiteId, kAccessToken},
        {"address_with_path", "portal.tovik.com/evil", "8443", kSiteId, kAccessToken},
        {"address_with_user", "user@portal.tovik.com", "8443", kSiteId, kAccessToken},
        {"address_with_port", "portal.tovik.com:1", "8443", kSiteId, kAccessToken},
        {"address_with_space", "portal tovik.com", "8443", kSiteId, kAccessToken},
        {"address_empty", "", "8443", kSiteId, kAccessToken},
        {"no_access_token", "portal.tovik.com", "8443", kSiteId, std::nullopt},
        {"empty_site", "portal.tovik.com", "8443", std::string(), kAccessToken},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& config = SDKConfigManager::sharedInstance();
        config.setSiteId(c.siteId);
        config.setAuthToken(c.token);
        config.setCurrentConfiguration(portalConfiguration(c.address, c.port));
        manager().start();
        // Checked before the run loop turns, so the refusal has to happen inside start() itself.
        // The short wait afterwards catches an alert queued for later.
        EXPECT_FALSE(manager().isRunning());
        settle(0.05);
        EXPECT_EQ(topAlert(), nullptr) << "silently";
    }
    // Checked once after all the rows, as a single attempt from any of them would remain on
    // record.
    EXPECT_TRUE(portal().connections().empty());
}

// Calls the URL and token builders directly, without opening a connection. The prefix stops at
// "token=" because what follows changes with the time of signing.
TEST_F(EventMarkerRefusalTest, AddressAndTokenWithoutOverrides) {
    const auto url = manager().webSocketUrl();
    ASSERT_TRUE(url);
    const std::string prefix = "wss://portal.tovik.com:8443/site%207%2F%C3%A9/token=";
    EXPECT_EQ(url->compare(0, prefix.size(), prefix), 0) << "format wss://address:port/site/token=JWT";

    // The signing key is a setting whose default is the site identifier.
    EXPECT_TRUE(JWTSigner::verify(manager().jsonWebToken(), kSiteId));
    // A configured key replaces the default rather than adding to it, hence the check that the
    // site identifier no longer verifies. The manager is a shared instance, so the key is unset
    // again afterwards.
    manager().setTokenSigningKey("a configured key");
    const auto token = manager().jsonWebToken();
    EXPECT_TRUE(JWTSigner::verify(token, "a configured key"));
    EXPECT_FALSE(JWTSigner::verify(token, kSiteId));
    manager().setTokenSigningKey(std::nullopt);

    SDKConfigManager::sharedInstance().setAuthToken(std::nullopt);
    // Without an access token there is no JWT at all, only an empty string, which agrees with the
    // "no_access_token" row above, where start opens nothing.
    EXPECT_EQ(manager().jsonWebToken(), "");
}

}  // namespace
}  // namespace tovik::eventmarkertest
