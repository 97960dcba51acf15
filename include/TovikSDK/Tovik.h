#pragma once
// The public facade of the library. The host app calls Tovik::initialize(...) once at launch, on the
// main thread, and the other operations from the main thread too.
//
// The class holds nothing but a pointer to its implementation, so its state can change in any 1.x
// without breaking a host built against an earlier one; its header needs nothing beyond the standard
// library and the other public headers.
#include <concepts>
#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TovikSDK/TovikConstants.h"
#include "TovikSDK/TovikExport.h"
#include "TovikSDK/TovikProperty.h"
#include "TovikSDK/TovikSDKDebugProtocol.h"

namespace tovik {

class TovikPrivate;
namespace platform {
class Exception;
class View;
class ViewController;
struct Notification;
}  // namespace platform

// A JSON value type such as nlohmann::json: the property operations take anything whose dump() gives
// the JSON text, without this header depending on a JSON library.
template <class T>
concept TovikJsonValue = requires(const T& value) {
    { value.dump() } -> std::convertible_to<std::string>;
};

class TOVIK_EXPORT Tovik {
public:
    // The process-wide instance, created on first use and never destroyed.
    static Tovik& mainInstance();

    // Always "1.5.3"; also the library version every event upload reports.
    static std::string tovikSDKVersionString();

    // ---- start-up -------------------------------------------------------------------------------
    // Blank token or site identifier: logs "Invalid Token" / "Invalid Site ID" and does nothing.
    // A call while initialized does nothing. A user identifier (also an empty one) switches on
    // authorized-users-only mode: only users that the service enables are recorded.
    static void initialize(const std::string& token, const std::string& siteId) {
        initialize(token, siteId, std::nullopt, false);
    }
    // `development` must be a real bool: a string literal in this place is a user identifier (see
    // the next form), never a flag.
    template <class Development>
        requires std::same_as<Development, bool>
    static void initialize(const std::string& token, const std::string& siteId, Development development) {
        initialize(token, siteId, std::nullopt, development);
    }
    static void initialize(const std::string& token, const std::string& siteId,
                           const std::optional<std::string>& userId, bool development = false);
    // Stops the library until the next initialize.
    static void disable();

    // ---- state (any thread) -----------------------------------------------------------------------
    bool initialized() const;
    bool onlyEnableForAuthorizedUsers() const;
    // YES while the persistent pause entry "is_tovik_paused" is stored and YES.
    bool paused() const;
    bool appInBackground() const;
    bool appInNotificationCenter() const;
    // Milliseconds since 1970 of the last did-enter-background; -1 before the first.
    std::int64_t lastBackgroundTime() const;
    std::optional<std::string> overrideAppVersion() const;
    std::optional<std::string> overrideBuildType() const;
    bool ignoreKeyboardGestures() const;
    bool debugMode() const;
    // The uncaught-exception handler that was in force before initialize.
    using CrashHandler = void (*)(const platform::Exception&);
    CrashHandler previousCrashHandler() const;

    // ---- manual lifecycle -------------------------------------------------------------------------
    // Call before initialize; the app then forwards will-enter-foreground, did-become-active,
    // will-resign-active and did-enter-background itself through the four class operations below, and
    // termination, orientation and power-state changes are not followed.
    void didFinishLaunchingWithOptions();
    static void applicationWillEnterForegroundWithNotification(const platform::Notification* notification = nullptr);
    static void applicationDidBecomeActiveWithNotification(const platform::Notification* notification = nullptr);
    static void applicationWillResignActiveWithNotification(const platform::Notification* notification = nullptr);
    static void applicationDidEnterBackgroundWithNotification(const platform::Notification* notification = nullptr);

    // ---- pause --------------------------------------------------------------------------------------
    // The persistent pause: survives relaunches until resume. Both need initialized.
    void pause();
    void resume();
    // One service pause at a time (PauseService, PauseScope in TovikConstants.h); memory only.
    static void pauseService(unsigned service, unsigned scope);
    static void resumeService(unsigned service);
    // The stored scope for the stored service, PauseScope::None for any other.
    static unsigned isPausedForService(unsigned service);

    // ---- events, properties and identity ---------------------------------------------------------------
    // Each waits for a session: while one is about to start, the calls wait in call order (at most
    // 4096; past that the oldest go, counted in the log) and are recorded once it has started. While
    // the library is not initialized, after disable, and once it has decided not to record this user,
    // they are dropped instead, with one log line for a run of them.
    // Properties are a JSON object, given in one of three forms:
    //
    //   tovik.track("Checkout", {{"items", 3}, {"coupon", "SPRING"}, {"total", 41.5}, {"gift", false}});
    //       a braced list of flat key-value pairs: text, integers, floating-point numbers, booleans;
    //   tovik.trackJson("Checkout", R"({"items": 3, "cart": {"sku": "A-1"}})");
    //       JSON text, for nested values (the whole text must be one JSON object);
    //   tovik.track("Checkout", nlohmann::json{{"cart", {{"sku", "A-1"}}}});
    //       a value of the host's JSON library (anything with dump()), nested values too.
    //
    // addSessionProperties / addUserProperties (and their ...Json forms) take the same three forms.
    // Properties that cannot be read (text that is not one JSON object, text nested deeper than the
    // library reads, a value whose dump() throws) are logged as an error naming the call, and nothing
    // thrown leaves the call: the event is then recorded without properties, and property calls
    // record nothing. Invalid UTF-8 in a value of the host's JSON library is sent as U+FFFD.
    void track(const std::string& eventName);
    void trackJson(const std::string& eventName, const std::string& propertiesJson);
    void addSessionPropertiesJson(const std::string& propertiesJson);
    void addUserPropertiesJson(const std::string& propertiesJson);
    void track(const std::string& eventName, std::initializer_list<TovikProperty> properties);
    void addSessionProperties(std::initializer_list<TovikProperty> properties);
    void addUserProperties(std::initializer_list<TovikProperty> properties);
    template <TovikJsonValue Json>
    void track(const std::string& eventName, const Json& properties) {
        std::string text, error;
        if (dumpProperties(properties, text, error)) {
            trackJson(eventName, text);
        } else {
            refuseProperties("track", &eventName, error);
        }
    }
    template <TovikJsonValue Json>
    void addSessionProperties(const Json& properties) {
        std::string text, error;
        if (dumpProperties(properties, text, error)) {
            addSessionPropertiesJson(text);
        } else {
            refuseProperties("addSessionProperties", nullptr, error);
        }
    }
    template <TovikJsonValue Json>
    void addUserProperties(const Json& properties) {
        std::string text, error;
        if (dumpProperties(properties, text, error)) {
            addUserPropertiesJson(text);
        } else {
            refuseProperties("addUserProperties", nullptr, error);
        }
    }
    void identify(const std::string& identity);

    // ---- masking of the video ---------------------------------------------------------------------------
    void markViewAsSensitiveInformation(const std::shared_ptr<platform::View>& view);
    void unMarkViewAsSensitiveInformation(const std::shared_ptr<platform::View>& view);
    void markViewsAsSensitiveInformation(const std::vector<std::shared_ptr<platform::View>>& views);
    void unMarkViewsAsSensitiveInformation(const std::vector<std::shared_ptr<platform::View>>& views);
    void markScreenAsSensitiveInformation();
    void unMarkScreenAsSensitiveInformation();
    void markAllTextFieldsAsSensitiveInformation();

    // ---- feedback forms -----------------------------------------------------------------------------------
    void showFeedback(const std::string& feedbackId);
    void showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController);
    void showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController,
                      bool animated);
    void showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController,
                      bool animated, bool previewMode);
    // Over the top view controller, animated (the on-device form preview).
    void showFeedbackWithPreviewMode(const std::string& feedbackId, bool previewMode);
    bool isShowingFeedback() const;

    // ---- users, the event marker, switches and debugging -----------------------------------------------
    // Without a user identifier the completion gets NO at once; otherwise the user filter's answer.
    void isUserEnabled(const std::optional<std::string>& userId, std::function<void(bool)> completion);
    void startEventMarker();
    void stopEventMarker();
    static void enableEventMarkerGesture(bool enable);
    // Switches that work before initialize.
    static void ignoreKeyboardGestures(bool ignore);
    // The app version and build type reported in the configuration request; work before initialize.
    static void overrideAppVersionConfiguration(const std::string& appVersion);
    static void overrideBuildTypeConfiguration(const std::string& buildType);
    // Debug mode and the debug delegate (held strongly).
    void setDebugMode(bool debugMode);
    void setDebugDelegate(std::shared_ptr<TovikSDKDebugProtocol> delegate);
    std::shared_ptr<TovikSDKDebugProtocol> debugDelegate() const;

    // ---- replay link and session metadata --------------------------------------------------------------
    using CurrentSessionReplayUrlCompletion = std::function<void(const std::string& url)>;
    using SessionMetadata = std::map<std::string, std::string>;
    using CurrentSessionMetadataCompletion = std::function<void(const SessionMetadata& metadata)>;
    // NO in low-power mode, without a replay configuration, or on a network not allowed for uploads.
    bool canUploadSessionReplay() const;
    // "" without a session or site identifier, "recording disabled" when uploads are not allowed,
    // else the portal's playback address of the current session.
    std::string urlForCurrentSessionReplay() const;
    void urlForCurrentSessionReplayWithCompletion(CurrentSessionReplayUrlCompletion completion);
    // "siteId", "sessionId", "userId" (each when not empty) and "recording"; none without a session
    // or site identifier.
    std::optional<SessionMetadata> metadataForCurrentSession() const;
    void metadataForCurrentSessionWithCompletion(CurrentSessionMetadataCompletion completion);

    Tovik(const Tovik&) = delete;
    Tovik& operator=(const Tovik&) = delete;

private:
    explicit Tovik(TovikPrivate& d);

    // The JSON text of a host value, invalid UTF-8 replaced by U+FFFD where its library offers that
    // (nlohmann::json does). False, with the reason, when dump() throws.
    template <class Json>
    static bool dumpProperties(const Json& value, std::string& text, std::string& error) noexcept {
        try {
            if constexpr (requires { value.dump(-1, ' ', false, Json::error_handler_t::replace); }) {
                text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
            } else {
                text = value.dump();
            }
            return true;
        } catch (const std::exception& exception) {
            try {
                error = exception.what();
            } catch (...) {
            }
        } catch (...) {
        }
        return false;
    }
    // Logs properties that could not be read; for track (an event name given) the event is still
    // recorded, without them.
    void refuseProperties(const char* operation, const std::string* eventName, const std::string& reason) noexcept;
    ~Tovik() = default;

    // The implementation: the process-wide one, which like this instance is never destroyed.
    TovikPrivate* d_;
};

}  // namespace tovik
