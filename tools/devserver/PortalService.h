#pragma once
// The local stand-in of the portal's device browser: a WebSocket endpoint over TLS that the event
// marker pairs with. Its public address is the configuration's deviceBrowserAddress and
// deviceBrowserPort (by default "portal.tovik.com" and "8443", a ".com" name that the host override
// table maps to the loopback port this service really listens on).
//
// Upgrade: the request target must be "/<site identifier, percent-encoded>/token=<JWT>"; the token
// must verify with HS256 and the token key (the site identifier unless set otherwise), carry "iss"
// equal to the site identifier and an "exp" that has not passed. Anything else is answered 403.
// Every upgrade request is recorded (connections()), the token left out of the record file.
//
// Frames: every text frame received is recorded (frames(), and as a JSON line appended to
// "<recordDir>/portal/frames.jsonl" with pictures left out). "register-device" is answered with
// {"type":"status","status":"Registered"} and then {"type":"connect","confirmationCode":<code>}, with
// a fresh six-digit code for every registration (never the one issued just before), as the portal
// does: a device that registers again after a stop must be shown a code it does not hold yet.
// A "define-event" frame's "image" (Base64 PNG in lines) is decoded and saved as
// "<recordDir>/portal/define-event-<n>.png" (or kept in memory only without a record folder).
//
// Threads: the listener and its connections run on one I/O thread of their own ("tovik.portal");
// the records are guarded by one lock. The service stops by itself after its time limit.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "devserver/DevServer.h"

namespace tovik::platform {
class EmbeddedServer;
class EmbeddedWebSocket;
}  // namespace tovik::platform

namespace tovik::devserver {

class ServerCertificate;

struct PortalConnection {
    std::uint64_t id = 0;
    std::string target;  // the request target as received (carries the token)
    std::string siteId;  // the decoded site identifier segment
    std::string token;
    std::optional<nlohmann::json> tokenClaims;  // set when the token verified
    bool accepted = false;
    std::string error;  // why the upgrade was refused
};

struct PortalFrame {
    std::uint64_t sequence = 0;  // 1, 2, ... in order of arrival
    std::uint64_t connection = 0;
    std::string text;                   // the frame as received
    std::optional<nlohmann::json> message;  // set when it is a JSON object
    std::string type;                   // its "type" ("" when none)
    // For a define-event with a picture that decodes as PNG.
    std::vector<std::uint8_t> picture;
    std::filesystem::path pictureFile;  // empty without a record folder
    std::uint32_t pictureWidth = 0, pictureHeight = 0;
};

class PortalService : public DevService {
public:
    static constexpr const char* kDefaultAddress = "portal.tovik.com";
    static constexpr std::uint16_t kDefaultPort = 8443;
    static constexpr double kDefaultTimeLimitSeconds = 600;

    PortalService();
    ~PortalService() override;

    std::string name() const override { return "portal"; }
    void registerRoutes(DevServer& server, httplib::Server& http) override {}
    nlohmann::json status() const override;

    // Set before listening.
    void setSiteId(std::string siteId);
    // The key the token must verify with; none: the site identifier.
    void setTokenKey(std::optional<std::string> key);
    // The code the next registration is given (later ones get fresh codes again).
    void setConfirmationCode(std::string code);
    // The codes issued so far, in the order of the registrations.
    std::vector<std::string> issuedConfirmationCodes() const;
    void setTimeLimit(double seconds);
    void setPublicAddress(std::string host, std::uint16_t port);

    // Listens on 127.0.0.1 (an ephemeral port) with `certificate`. False when it cannot.
    bool startListening(const ServerCertificate& certificate, const std::filesystem::path& recordDir);
    void stopListening();
    bool isListening() const;
    std::uint16_t port() const;
    // "host:port" as the configuration names it, and the host override target for it.
    std::string publicHostAndPort() const;
    std::string overrideTarget() const;

    // Sends `message` to every open device connection; the number of connections it went to.
    std::size_t sendToDevices(const nlohmann::json& message);
    // Closes every open device connection with this code and reason.
    void closeDevices(int code, const std::string& reason);
    std::size_t openDeviceCount() const;

    std::vector<PortalConnection> connections() const;
    std::vector<PortalFrame> frames() const;
    std::vector<PortalFrame> framesOfType(const std::string& type) const;
    std::size_t frameCount() const;
    void clearRecords();

private:
    void onUpgrade(const std::string& target, std::function<void(bool)> decide);
    std::string issueConfirmationCode();  // under the lock
    void onFrame(std::uint64_t connection, const std::shared_ptr<platform::EmbeddedWebSocket>& socket, const std::string& text);

    mutable std::mutex mutex_;
    std::string siteId_;
    std::optional<std::string> tokenKey_;
    std::string nextConfirmationCode_ = "482913";  // empty: a fresh one
    std::vector<std::string> issuedCodes_;
    std::uint64_t codeState_;
    double timeLimit_ = kDefaultTimeLimitSeconds;
    std::string publicHost_ = kDefaultAddress;
    std::uint16_t publicPort_ = kDefaultPort;
    std::filesystem::path recordDir_;
    std::unique_ptr<platform::EmbeddedServer> server_;
    std::vector<PortalConnection> connections_;
    std::vector<std::pair<std::uint64_t, std::weak_ptr<platform::EmbeddedWebSocket>>> sockets_;
    std::vector<PortalFrame> frames_;
    std::uint64_t nextConnection_ = 1;
    std::uint64_t nextFrame_ = 1;
    std::size_t pictures_ = 0;
};

}  // namespace tovik::devserver
