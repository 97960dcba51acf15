/*
 * Drives the pairing of the device with the portal over one WebSocket. attemptStart waits for the
 * configuration, builds the address and opens the connection; the delegate calls then send the
 * registration, note its confirmation and raise the alert for a confirmation code. The alert's
 * handlers set or clear the paired flag, which sendMessage needs, together with the registered
 * flag, before it passes a message on. The generation counter ties retries and alerts to the start
 * they belong to, and comparing socket addresses ties delegate calls to the connection now held.
 * Alerts are presented later, on the main queue.
 */
#include "EventMarker/Connection/EventMarkerConnectionManager.h"

#include <cctype>
#include <cmath>

#include "EventMarker/Connection/EventMarkerHTTPServer.h"
#include "core/JWTSigner.h"
#include "core/SDKConfigManager.h"
#include "core/ViewControllerUtilities.h"
#include "core/support/LibraryLogger.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/JSONSerialization.h"
#include "platform/net/NetworkInterfaces.h"
#include "platform/net/PercentEncoding.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Window.h"

namespace tovik {

using platform::AlertAction;
using platform::AlertActionStyle;
using platform::AlertController;
using platform::AlertControllerStyle;

// Reaches the private constructor as a friend, which std::make_shared could not do. The object
// must be owned by a shared_ptr, or weak_from_this() would give the socket, the retry and the
// alerts an empty pointer.
struct EventMarkerConnectionManagerMaker {
    static std::shared_ptr<EventMarkerConnectionManager> make() {
        return std::shared_ptr<EventMarkerConnectionManager>(new EventMarkerConnectionManager());
    }
};

namespace {

bool nonEmpty(const std::optional<std::string>& text) { return text && !text->empty(); }

// A bare host name: dot-separated labels of letters, digits and inner hyphens (IPv4 literals pass).
bool isBareHostName(const std::string& host) {
    if (host.empty() || host.size() > 253) return false;
    // The loop runs one step past the last character so that the final label is checked like the
    // others. The length test comes first because the hyphen tests need a label of at least one
    // character: "a..b" stops at the second dot with length 0, and "a." stops at the end the same
    // way.
    std::size_t labelStart = 0;
    for (std::size_t i = 0; i <= host.size(); ++i) {
        if (i == host.size() || host[i] == '.') {
            const std::size_t length = i - labelStart;
            if (length == 0 || length > 63) return false;
            if (host[labelStart] == '-' || host[i - 1] == '-') return false;
            labelStart = i + 1;
            continue;
        }
        // The cast is needed because isalnum is undefined for negative values, which a plain char
        // can hold for bytes outside ASCII.
        const unsigned char c = static_cast<unsigned char>(host[i]);
        if (!std::isalnum(c) && c != '-') return false;
    }
    return true;
}

bool isPortNumber(const std::string& port) {
    // Five digits at most keep std::stol from overflowing, and the digit test keeps it from
    // throwing or accepting a sign. "65535" passes, while "65536" and "0" fail the range test.
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    const long value = std::stol(port);
    return value >= 1 && value <= 65535;
}

// A value of another type counts as missing: a confirmationCode sent as the number 1234 gives
// none, only the text "1234" is taken.
std::optional<std::string> textOf(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

}  // namespace

EventMarkerConnectionManager& EventMarkerConnectionManager::sharedInstance() {
    // The shared_ptr is allocated and never deleted, so the manager is not destroyed at process
    // exit while queued blocks might still use it.
    static auto* instance = new std::shared_ptr<EventMarkerConnectionManager>(EventMarkerConnectionManagerMaker::make());
    return **instance;
}

// ---- start and stop -----------------------------------------------------------------------------

void EventMarkerConnectionManager::start() { attemptStart(++generation_); }

void EventMarkerConnectionManager::attemptStart(std::uint64_t generation) {
    if (generation != generation_) return;  // a newer start or a stop came since
    auto& config = SDKConfigManager::sharedInstance();
    // Missing credentials end the attempt for good and need a new start(); only a missing
    // configuration is retried.
    if (!nonEmpty(config.siteId()) || !nonEmpty(config.authToken())) return;
    if (!config.currentConfiguration()) {
        std::weak_ptr<EventMarkerConnectionManager> weak = weak_from_this();
        // The retry carries the generation it was scheduled under. If start() ran as generation 3
        // and stop() raises it to 4 within the two seconds, the block arrives with 3 and returns
        // at the first check.
        platform::DispatchQueue::main()->after(kConfigurationRetrySeconds, [weak, generation] {
            if (auto self = weak.lock()) self->attemptStart(generation);
        });
        return;
    }
    auto url = webSocketUrl();
    if (!url) {
        libraryLogger()->warn("Event marker: the device browser's address or port in the configuration is not usable");
        return;
    }
    // A connection held before is closed (its delegate hears nothing more), without "disconnect-device".
    dropConnection();
    webSocket_ = platform::WebSocket::create(*url);
    running_ = true;
    // The delegate is set before open() so that no event of the new connection goes unheard.
    webSocket_->delegate = weak_from_this();
    webSocket_->open();
}

void EventMarkerConnectionManager::stop() {
    // Raising the generation first makes pending retries and alerts already on screen out of date.
    // The disconnect message has to go before dropConnection, since it needs the socket that call
    // gives up.
    ++generation_;
    sendDisconnectDeviceMessage();
    dropConnection();
    if (httpServer_) {
        httpServer_->stop();
        httpServer_.reset();
    }
    registered_ = false;
    paired_ = false;
    showAlertWithTitle("Event Marker Stopped", "");
}

void EventMarkerConnectionManager::dropConnection() {
    if (webSocket_) {
        // Detaching before close() keeps a deliberate close from coming back as webSocketDidClose,
        // which would show "Connection Closed". The registered and paired flags are not touched
        // here; stop() and the failure and close handlers clear them themselves.
        webSocket_->delegate.reset();
        webSocket_->close();
    }
    webSocket_.reset();
    running_ = false;
}

// Unlike stop(), sends nothing to the portal and shows no alert, and also forgets the confirmation
// code and a signing key that was set.
void EventMarkerConnectionManager::resetForTesting() {
    ++generation_;
    dropConnection();
    registered_ = false;
    paired_ = false;
    currentConfirmationCode_.reset();
    tokenSigningKey_.reset();
}

// ---- address and token --------------------------------------------------------------------------

std::optional<std::string> EventMarkerConnectionManager::tokenSigningKey() const {
    // A key that was set is returned even when empty; the site identifier does not replace it
    // then, and jsonWebToken answers "".
    if (tokenSigningKey_) return tokenSigningKey_;
    return SDKConfigManager::sharedInstance().siteId();
}

std::string EventMarkerConnectionManager::jsonWebToken() const {
    auto& config = SDKConfigManager::sharedInstance();
    const auto siteId = config.siteId();
    const auto key = tokenSigningKey();
    if (!nonEmpty(siteId) || !nonEmpty(config.authToken()) || !nonEmpty(key)) return "";
    const double now = platform::Clock::nowMilliseconds() / 1000.0;
    // Converting an infinite or NaN value to an integer is undefined, so it is refused here.
    // Fractions are dropped: a clock at 1700000000900 ms gives iat 1700000000 and exp 1700007200.
    if (!std::isfinite(now)) return "";
    const auto issuedAt = static_cast<std::int64_t>(std::floor(now));
    return JWTSigner::sign({{"iss", *siteId}, {"iat", issuedAt}, {"exp", issuedAt + kTokenLifetimeSeconds}}, *key);
}

std::optional<std::string> EventMarkerConnectionManager::webSocketUrl() const {
    auto& manager = SDKConfigManager::sharedInstance();
    const auto siteId = manager.siteId();
    const auto configuration = manager.currentConfiguration();
    if (!nonEmpty(siteId) || !configuration || !configuration->baseConfig) return std::nullopt;
    const auto& address = configuration->baseConfig->deviceBrowserAddress;
    const auto& port = configuration->baseConfig->deviceBrowserPort;
    // The order matters: both optionals are tested before they are dereferenced.
    if (!address || !port || !isBareHostName(*address) || !isPortNumber(*port)) return std::nullopt;
    const std::string token = jsonWebToken();
    if (token.empty()) return std::nullopt;
    // The site id is one path segment.
    const std::string segment = platform::percentEncoded(*siteId, platform::PercentEncodingSet::unreserved());
    // Encoding keeps the site id from adding path segments: "a/b" becomes "a%2Fb".
    return "wss://" + *address + ":" + *port + "/" + segment + "/token=" + token;
}

std::string EventMarkerConnectionManager::getOurIpAddress() const {
    std::optional<std::string> found;
    for (const auto& [name, address] : platform::NetworkInterfaces::ipv4Addresses())
        if (name == "en0") found = address;
    // The word "error" is not handled specially by deviceFields, which sends it as the deviceIP
    // value.
    return found.value_or("error");
}

std::uint16_t EventMarkerConnectionManager::httpServerPort() const { return httpServer_ ? httpServer_->port() : 0; }

// ---- messages -----------------------------------------------------------------------------------

std::optional<nlohmann::json> EventMarkerConnectionManager::deviceFields(const std::string& port) const {
    // The caller chooses the port text: registering and disconnecting pass httpServerPort(), which
    // is "0" without a server, while accepting and rejecting pass kPairedPort.
    const auto siteId = SDKConfigManager::sharedInstance().siteId();
    if (!siteId) return std::nullopt;
    return nlohmann::json{{"siteId", *siteId},
                          {"deviceName", platform::Device::currentDevice().name()},
                          {"deviceIP", getOurIpAddress()},
                          {"port", port}};
}

bool EventMarkerConnectionManager::send(const nlohmann::json& message) {
    if (!webSocket_) return false;
    std::string text;
    try {
        text = message.dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    } catch (const nlohmann::json::exception&) {
        return false;  // not serialisable (for example text that is not UTF-8): not sent
    }
    return webSocket_->send(text);
}

void EventMarkerConnectionManager::sendDisconnectDeviceMessage() {
    auto fields = deviceFields(std::to_string(httpServerPort()));
    if (!fields || !webSocket_) return;
    (*fields)["type"] = "disconnect-device";
    send(*fields);
}

void EventMarkerConnectionManager::sendMessage(nlohmann::json message, const std::shared_ptr<AbstractEvent>&) {
    // The object test guards the next line, because indexing a JSON array or text by key throws.
    // The message is a copy, so adding the code does not change the caller's value.
    if (!registered_ || !paired_ || !webSocket_ || !message.is_object()) return;
    if (currentConfirmationCode_) message["confirmationCode"] = *currentConfirmationCode_;
    send(message);
}

// ---- delegate -----------------------------------------------------------------------------------

void EventMarkerConnectionManager::webSocketDidOpen(platform::WebSocket& webSocket) {
    if (&webSocket != webSocket_.get()) return;
    auto fields = deviceFields(std::to_string(httpServerPort()));
    if (!fields) return;
    (*fields)["type"] = "register-device";
    send(*fields);
}

void EventMarkerConnectionManager::webSocketDidReceiveMessage(platform::WebSocket& webSocket, const std::string& text) {
    if (&webSocket != webSocket_.get()) return;
    // Text that does not parse becomes a JSON null, which the object test then drops.
    const auto message = platform::JSONSerialization::JSONObjectWithData(text).value_or(nullptr);
    if (!message.is_object()) return;
    const auto type = textOf(message, "type");
    if (!type) return;
    if (*type == "status") {
        if (textOf(message, "status") == std::optional<std::string>("Registered")) {
            registered_ = true;
            showAlertWithTitle("Waiting For Connection", "You can now select this device from iOS Event Marker in Portal");
        }
    } else if (*type == "connect") {
        const auto code = textOf(message, "confirmationCode");
        // A repeated code raises no second alert. A different one, say "5678" after "1234", raises
        // its own alert and makes the first alert's Accept ineffective; a message without a code
        // clears the held one and shows nothing.
        if (code == currentConfirmationCode_) return;
        // Stored before the alert is built, because showConfirmationAlertWithTitle reads the code
        // from this field.
        currentConfirmationCode_ = code;
        if (code)
            showConfirmationAlertWithTitle("Accept Connection?",
                                           "Please accept the connection only if the code in your browser matches this code: " + *code);
    }
}

void EventMarkerConnectionManager::webSocketDidFailWithError(platform::WebSocket& webSocket, const platform::NetError& error) {
    if (&webSocket != webSocket_.get()) return;
    showAlertWithTitle("Connection Error", error.localizedDescription());
    // This gives up the manager's reference to the socket, so the webSocket parameter must not be
    // used after it.
    dropConnection();
    registered_ = false;
    paired_ = false;
}

void EventMarkerConnectionManager::webSocketDidClose(platform::WebSocket& webSocket, int, const std::string& reason, bool) {
    if (&webSocket != webSocket_.get()) return;
    showAlertWithTitle("Connection Closed", reason);
    dropConnection();
    registered_ = false;
    paired_ = false;
}

// ---- alerts -------------------------------------------------------------------------------------

void EventMarkerConnectionManager::handleAcceptConnection(const std::string& shownCode, std::uint64_t shownGeneration) {
    // All three tests are needed. A failure or close leaves the generation and the code as they
    // were, so only the missing socket refuses an alert that outlived its connection.
    if (shownGeneration != generation_ || currentConfirmationCode_ != shownCode || !webSocket_) {
        libraryLogger()->info("Event marker: the accepted code is no longer the current one; the device stays unpaired");
        return;
    }
    paired_ = true;
    auto fields = deviceFields(kPairedPort);
    if (!fields) return;
    (*fields)["type"] = "accept-connection";
    (*fields)["confirmationCode"] = shownCode;
    send(*fields);
}

void EventMarkerConnectionManager::handleRejectConnection(const std::string& shownCode, std::uint64_t shownGeneration) {
    // Rejecting clears the flag even from an outdated alert; the tests below only decide whether
    // the portal is told.
    paired_ = false;
    if (shownGeneration != generation_ || currentConfirmationCode_ != shownCode || !webSocket_) return;
    auto fields = deviceFields(kPairedPort);
    if (!fields) return;
    (*fields)["type"] = "reject-connection";
    (*fields)["confirmationCode"] = shownCode;
    send(*fields);
}

void EventMarkerConnectionManager::showAlertWithTitle(const std::string& title, const std::string& message) {
    auto alert = AlertController::alertControllerWithTitle(title, message, AlertControllerStyle::Alert);
    alert->addAction(AlertAction::actionWithTitle("Got It", AlertActionStyle::Default));
    presentAlert(alert);
}

void EventMarkerConnectionManager::showConfirmationAlertWithTitle(const std::string& title, const std::string& message) {
    auto alert = AlertController::alertControllerWithTitle(title, message, AlertControllerStyle::Alert);
    // The handlers confirm the code this alert shows, on the connection it was shown for.
    const std::string shownCode = currentConfirmationCode_.value_or("");
    // Copied now, because the user may answer much later. An alert shown in generation 3 stays
    // refused after stop() and start() have raised it to 5, even if the portal sends the same code
    // again.
    const std::uint64_t shownGeneration = generation_;
    std::weak_ptr<EventMarkerConnectionManager> weak = weak_from_this();
    alert->addAction(AlertAction::actionWithTitle("Accept", AlertActionStyle::Default, [weak, shownCode, shownGeneration](AlertAction&) {
        if (auto self = weak.lock()) self->handleAcceptConnection(shownCode, shownGeneration);
    }));
    alert->addAction(AlertAction::actionWithTitle("Reject", AlertActionStyle::Destructive, [weak, shownCode, shownGeneration](AlertAction&) {
        if (auto self = weak.lock()) self->handleRejectConnection(shownCode, shownGeneration);
    }));
    presentAlert(alert);
}

void EventMarkerConnectionManager::presentAlert(const std::shared_ptr<AlertController>& alert) {
    // The top view controller is looked up when the block runs, not when the alert is made.
    // Without a key window or a controller the alert is dropped, not kept for later.
    platform::DispatchQueue::main()->async([alert] {
        auto window = platform::Application::shared().keyWindow();
        auto top = window ? ViewControllerUtilities::topViewControllerFromBase(window->rootViewController()) : nullptr;
        if (!top) return;
        top->presentViewController(alert, true);
    });
}

}  // namespace tovik
