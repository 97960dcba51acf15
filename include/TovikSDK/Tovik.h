#pragma once
// The public facade of the library. The host app calls Tovik::initialize(...) once at launch, on the
// main thread.
//
// The members are implemented in several files of src/facade/: Tovik.cpp (the instance, start-up,
// the session start rule, +disable), Tovik+Lifecycle.cpp (application lifecycle rules),
// Tovik+Crash.cpp (crash capture), Tovik+Pause.cpp (pause, service pauses, internal properties) and
// Tovik+HostOperations.cpp (the host-facing operations).
#include <atomic>
#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tovik {

class LogFormatter;
namespace platform {
class Exception;
class Timer;
}  // namespace platform

class Tovik {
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

    // ---- state read by the rest of the library (any thread) -----------------------------------------
    bool initialized() const { return initialized_.load(); }
    bool onlyEnableForAuthorizedUsers() const { return onlyEnableForAuthorizedUsers_.load(); }
    std::optional<std::string> passedInUserId() const;
    // YES while the persistent pause entry "is_tovik_paused" is stored and YES.
    bool paused() const;
    bool appInBackground() const { return appInBackground_.load(); }
    bool appInNotificationCenter() const { return appInNotificationCenter_.load(); }
    // Milliseconds since 1970 of the last did-enter-background; -1 before the first.
    std::int64_t lastBackgroundTime() const { return static_cast<std::int64_t>(lastAppInBackgroundEventTime_.load()); }
    std::optional<std::string> overrideAppVersion() const;
    std::optional<std::string> overrideBuildType() const;
    bool ignoreKeyboardGestures() const { return ignoreKeyboardGestures_.load(); }
    bool debugMode() const { return debugMode_.load(); }
    using CrashHandler = void (*)(const platform::Exception&);
    CrashHandler previousCrashHandler() const { return previousCrashHandler_.load(); }

    // ---- session start -----------------------------------------------------------------------------
    // Asks the session manager to start or resume a session, at most once per activation: without a
    // configuration it retries every 0.5 s on the main queue; in authorized-users-only mode it first
    // asks the user filter about the passed user identifier.
    void startOrResumeSessionForceNewSession(bool force);
    void checkIfPassedUserIsEnabledAndContinueStartingSession(bool force);
    // Without a user identifier the completion gets NO at once; otherwise the user filter's answer.
    void isUserEnabled(const std::optional<std::string>& userId, std::function<void(bool)> completion);
    // Pauses the current session (stops its recording).
    void pauseSession();

    // ---- state the lifecycle and crash rules change --------------------------------------------------
    // YES from will-enter-foreground or did-become-active until will-resign-active or
    // did-enter-background.
    bool appWillEnterForeground() const { return appWillEnterForeground_.load(); }
    void setAppWillEnterForeground(bool value) { appWillEnterForeground_.store(value); }
    // The once-per-activation guard of the session start; cleared by will-resign-active,
    // did-enter-background, will-terminate and the crash path.
    bool didCallStartSession() const { return didCallStartSession_.load(); }
    void clearStartSessionGuard() { didCallStartSession_.store(false); }

    // ---- lifecycle rules (Tovik+Lifecycle.cpp) ---------------------------------------------------------
    void initializeObservers();
    void removeLifecycleObserversIfNeeded();
    void invalidateBackgroundIdleSessionTimer();
    // Records a page view of the screen showing.
    void sendPageViewEvent();

    // ---- crash capture (Tovik+Crash.cpp) --------------------------------------------------------------
    void installUncaughtExceptionHandler();
    void installSignalHandlers();

    // ---- pause and internal properties (Tovik+Pause.cpp) --------------------------------------------
    // Status dictionaries (string keys, string values) that components report; each becomes an
    // internal-property event of the current session.
    void sendSessionInternalProperties(const std::map<std::string, std::string>& properties);

    // ---- host-facing operations (Tovik+HostOperations.cpp) -------------------------------------------
    // The app version and build type reported in the configuration request; work before initialize.
    static void overrideAppVersionConfiguration(const std::string& appVersion);
    static void overrideBuildTypeConfiguration(const std::string& buildType);
    // Hands a formatted log line of the OS-log destination to the debug delegate.
    void postLogToDebugDelegate(const std::string& line);

    Tovik(const Tovik&) = delete;
    Tovik& operator=(const Tovik&) = delete;

private:
    Tovik();
    ~Tovik();

    mutable std::mutex mutex_;  // guards the strings below

    std::atomic<bool> initialized_{false};
    std::optional<std::string> passedInUserId_;
    std::atomic<bool> onlyEnableForAuthorizedUsers_{false};
    std::atomic<bool> didCallStartSession_{false};
    // The uncaught-exception handler in force before initialize.
    std::atomic<CrashHandler> previousCrashHandler_{nullptr};
    std::atomic<bool> appInBackground_{false};
    std::atomic<bool> appInNotificationCenter_{false};
    std::atomic<bool> appWillEnterForeground_{false};
    std::atomic<bool> createNewSessionAfterBackground_{false};
    std::atomic<bool> keyWindowHooksInstalled_{false};
    std::atomic<bool> sendPageViewEvent_{false};
    std::atomic<bool> didPause_{false};
    std::atomic<bool> useManualLifecycleCallbacks_{false};
    std::atomic<bool> disableEventMarkerGesture_{false};
    std::shared_ptr<platform::Timer> backgroundIdleSessionTimer_;
    std::optional<std::string> backgroundTaskId_;
    std::atomic<std::uint64_t> lastAppInBackgroundEventTime_{~std::uint64_t{0}};
    std::atomic<std::int64_t> lastDeviceOrientationEventTime_{0};
    std::atomic<long> lastOrientation_{0};
    std::atomic<unsigned> currentPauseService_{999};
    std::atomic<unsigned> currentPauseScope_{999};
    std::optional<std::string> overrideAppVersionConfig_;
    std::optional<std::string> overrideBuildTypeConfig_;
    std::atomic<bool> ignoreKeyboardGestures_{false};
    std::atomic<bool> debugMode_{false};

    std::shared_ptr<LogFormatter> logFormatter_;
};

}  // namespace tovik
