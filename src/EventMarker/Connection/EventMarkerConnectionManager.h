#pragma once
// The event marker's pairing client: a WebSocket over TLS to the portal's device browser (address and
// port from the remote configuration), authenticated by a signed token in the address. It registers
// the device, shows the confirmation code the portal sends and, once the user accepts it, marks the
// device as paired; from then on each tap's define-event message goes out through it.
//
// States: stopped -> waiting for a configuration (retry every 2 s on the main queue) -> connecting
// (isRunning) -> open ("register-device" sent) -> registered ("status" "Registered") -> code shown
// -> paired ("Accept") or unpaired ("Reject"). stop(), a failure or a close returns to stopped.
//
// Safety rules of this client:
//  - every start() and stop() begins a new generation: a pending retry of an earlier start does
//    nothing; delegate calls act only for the connection they come from; a replaced connection is
//    closed (without "disconnect-device"), not just forgotten;
//  - "Accept" confirms the code its alert showed, and only while that code is still the held one
//    on the same connection;
//  - the site identifier goes into the address percent-encoded as one path segment; a port that is
//    not a number from 1 to 65535, or an address that is not a bare host name, opens nothing;
//  - the address carries the token and is never logged.
//
// The token: HS256 with iss = the site identifier, iat = now, exp = iat + 7,200 s. Its key is a
// setting (setTokenSigningKey) whose default is the site identifier's text.
//
// Main thread only, except registered(), paired() and isRunning(), which may be read anywhere.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/net/WebSocket.h"

namespace tovik {

class AbstractEvent;
class EventMarkerHTTPServer;
namespace platform {
class AlertController;
}

class EventMarkerConnectionManager : public platform::WebSocketDelegate,
                                     public std::enable_shared_from_this<EventMarkerConnectionManager> {
public:
    static constexpr double kConfigurationRetrySeconds = 2.0;
    static constexpr long kTokenLifetimeSeconds = 7200;
    static constexpr const char* kPairedPort = "12344";

    static EventMarkerConnectionManager& sharedInstance();

    void start();
    void stop();
    bool isRunning() const { return running_.load(); }
    bool registered() const { return registered_.load(); }
    bool paired() const { return paired_.load(); }
    const std::optional<std::string>& currentConfirmationCode() const { return currentConfirmationCode_; }
    std::shared_ptr<platform::WebSocket> webSocket() const { return webSocket_; }

    // Sends a define-event message (adding "confirmationCode" when one is held) while registered,
    // paired and connected; the event is not used.
    void sendMessage(nlohmann::json message, const std::shared_ptr<AbstractEvent>& event);

    // The IPv4 address of "en0" (the last one listed), else "error".
    std::string getOurIpAddress() const;
    // The token, or "" without a site identifier and access token (or on failure).
    std::string jsonWebToken() const;
    // The key the token is signed with; none (the default): the site identifier.
    void setTokenSigningKey(std::optional<std::string> key) { tokenSigningKey_ = std::move(key); }
    std::optional<std::string> tokenSigningKey() const;

    // The device browser's address for the current configuration and credentials; none when one of
    // them is missing or not acceptable. Carries the token: never log it.
    std::optional<std::string> webSocketUrl() const;

    // Alerts over the top view controller (main queue, animated).
    void showAlertWithTitle(const std::string& title, const std::string& message);
    void showConfirmationAlertWithTitle(const std::string& title, const std::string& message);
    // The confirmation alert's handlers, for the code it showed.
    void handleAcceptConnection(const std::string& shownCode, std::uint64_t shownGeneration);
    void handleRejectConnection(const std::string& shownCode, std::uint64_t shownGeneration);
    void sendDisconnectDeviceMessage();

    // The local define-mode server slot: never filled, so its port reads 0.
    std::shared_ptr<EventMarkerHTTPServer> httpServer() const { return httpServer_; }
    std::uint16_t httpServerPort() const;

    // Delegate of the connection (main queue).
    void webSocketDidOpen(platform::WebSocket& webSocket) override;
    void webSocketDidReceiveMessage(platform::WebSocket& webSocket, const std::string& text) override;
    void webSocketDidFailWithError(platform::WebSocket& webSocket, const platform::NetError& error) override;
    void webSocketDidClose(platform::WebSocket& webSocket, int code, const std::string& reason, bool wasClean) override;
    void webSocketDidReceivePong(platform::WebSocket& webSocket) override {}

    // Back to the first state (connection closed, flags and code cleared), for tests.
    void resetForTesting();

    EventMarkerConnectionManager(const EventMarkerConnectionManager&) = delete;
    EventMarkerConnectionManager& operator=(const EventMarkerConnectionManager&) = delete;

private:
    EventMarkerConnectionManager() = default;
    friend struct EventMarkerConnectionManagerMaker;

    void attemptStart(std::uint64_t generation);
    // The fields every message carries; none without a site identifier.
    std::optional<nlohmann::json> deviceFields(const std::string& port) const;
    bool send(const nlohmann::json& message);
    void dropConnection();
    void presentAlert(const std::shared_ptr<platform::AlertController>& alert);

    std::shared_ptr<platform::WebSocket> webSocket_;
    std::atomic<bool> running_{false};
    std::atomic<bool> registered_{false};
    std::atomic<bool> paired_{false};
    std::optional<std::string> currentConfirmationCode_;
    std::shared_ptr<EventMarkerHTTPServer> httpServer_;
    std::optional<std::string> tokenSigningKey_;
    std::uint64_t generation_ = 0;
};

}  // namespace tovik
