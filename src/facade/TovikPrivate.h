#pragma once
// The facade's implementation: its state and every operation, the host-facing ones that the public
// class Tovik (include/TovikSDK/Tovik.h) forwards to, and those only the library's own parts and
// tests call (the lifecycle handlers, the crash path, the debug delegate's posts, the session
// manager's notifications, the test resets). Kept out of the public header so that its layout and
// its internal operations can change without breaking a host built against an earlier 1.x.
//
// The members are implemented in several files of src/facade/: TovikPrivate.cpp (the instance,
// start-up, the session start rule, +disable), TovikPrivate+Lifecycle.cpp (application lifecycle
// rules), TovikPrivate+Crash.cpp (crash capture), TovikPrivate+Pause.cpp (pause, service pauses,
// internal properties), TovikPrivate+HostOperations.cpp (the host-facing operations) and
// TovikPrivate+ReplayLink.cpp (the replay address and the session metadata).
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "TovikSDK/TovikConstants.h"
#include "TovikSDK/TovikSDKDebugProtocol.h"
#include "core/support/AtomicSharedPointer.h"

namespace tovik {

class LogFormatter;
class CurrentSessionReplayUrlCallback;
class CurrentSessionMetadataCallback;
class FeedbackContainerViewController;
namespace platform {
class Exception;
class GestureRecognizer;
class LongPressGestureRecognizer;
class Timer;
class View;
class ViewController;
struct Notification;
}  // namespace platform

class TovikPrivate {
public:
    // The process-wide instance, created on first use and never destroyed.
    static TovikPrivate& mainInstance();

    // Always "1.5.3"; also the library version every event upload reports.
    static std::string tovikSDKVersionString();

    // ---- the public operations (include/TovikSDK/Tovik.h documents them; Tovik forwards to these) ----
    static void initialize(const std::string& token, const std::string& siteId,
                           const std::optional<std::string>& userId, bool development);
    static void disable();

    // ---- state read by the rest of the library (any thread) -----------------------------------------
    bool initialized() const { return initialized_.load(); }
    bool onlyEnableForAuthorizedUsers() const { return onlyEnableForAuthorizedUsers_.load(); }
    std::optional<std::string> passedInUserId() const;
    bool paused() const;
    bool appInBackground() const { return appInBackground_.load(); }
    bool appInNotificationCenter() const { return appInNotificationCenter_.load(); }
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

    // ---- lifecycle rules (TovikPrivate+Lifecycle.cpp) -----------------------------------------------------
    // The manual lifecycle forms of Tovik.h.
    void didFinishLaunchingWithOptions();
    static void applicationWillEnterForegroundWithNotification(const platform::Notification* notification = nullptr);
    static void applicationDidBecomeActiveWithNotification(const platform::Notification* notification = nullptr);
    static void applicationWillResignActiveWithNotification(const platform::Notification* notification = nullptr);
    static void applicationDidEnterBackgroundWithNotification(const platform::Notification* notification = nullptr);

    // The handlers (main thread). Each runs its steps guarded: a platform exception abandons it.
    void applicationWillEnterForeground();
    void applicationDidBecomeActive();
    void applicationWillResignActive();
    void applicationDidEnterBackground();
    void applicationWillTerminate();
    void applicationDidChangeStatusBarOrientation();
    // The low-power rule, run at every activation and power-state change.
    void checkLowBatteryMode();

    // Registers / removes the seven lifecycle observers (removal does nothing in manual mode).
    void initializeObservers();
    void removeLifecycleObserversIfNeeded();
    void invalidateBackgroundIdleSessionTimer();
    void backgroundIdleTimerAction();
    // Records a page view of the screen showing (waits 0.5 s at a time for a session).
    void sendPageViewEvent();
    // Records an orientation event stamped 1.5 s in the past (waits 0.5 s at a time for a session).
    void sendDeviceOrientationEvent();
    // "UNKNOWN", "DOWN", "RIGHT", "LEFT" or "PORTRAIT" for the status-bar orientation.
    static std::string deviceOrientationString(int statusBarOrientation);
    // The developer gesture: a two-finger 6 s long press on the key window opens the developer menu.
    void addEventMarkerGesture();
    void eventMarkerGestureRecognizerAction(platform::GestureRecognizer& recognizer);

    // ---- crash capture (TovikPrivate+Crash.cpp) -----------------------------------------------------------
    // What the crash path records of an exception: its reason and call stack, each when present.
    struct CrashDescription {
        std::string name;
        std::optional<std::string> reason;
        std::vector<std::string> callStackSymbols;
        // Values as the exception carries them: texts, and numbers (the signal number of a signal).
        nlohmann::json userInfo = nlohmann::json::object();
    };
    // The crash path, only while initialized: "App Crash" with "Reason" and "Stack", the session
    // marked crashed, ended and the session queue archived before it returns.
    void handleCrash(const platform::Exception& exception);
    void handleCrash(const CrashDescription& crash);
    // Keep the handlers in force and install the library's (initialize); put them back (+disable).
    void installUncaughtExceptionHandler();
    void installSignalHandlers();
    void restorePreviousCrashHandlers();

    // ---- pause and internal properties (TovikPrivate+Pause.cpp) -------------------------------------------
    void pause();
    void resume();
    void handlePause();
    void handleResume();
    static void pauseService(unsigned service, unsigned scope);
    static void resumeService(unsigned service);
    static unsigned isPausedForService(unsigned service);

    // Status dictionaries that components report; each becomes an internal-property event of the
    // current session (dropped while not initialized; waits 1 s at a time for a session). Any thread.
    void sendSessionInternalProperties(const std::map<std::string, std::string>& properties);
    // The same for dictionaries whose values may also be booleans ({"lbm": true}).
    void sendSessionInternalPropertyValues(const nlohmann::json& properties);

    // ---- host-facing operations (TovikPrivate+HostOperations.cpp) -----------------------------------------
    // The host-facing operations of Tovik.h.
    void track(const std::string& eventName);
    void track(const std::string& eventName, const nlohmann::json& properties);
    void addSessionProperties(const nlohmann::json& properties);
    void addUserProperties(const nlohmann::json& properties);
    void identify(const std::string& identity);

    // The buffer of the calls that wait for a session (Tovik.h: events, properties and identity).
    static constexpr std::size_t kCallsWaitingForSessionCapacity = 4096;
    std::size_t callsWaitingForSession() const;
    // Runs the waiting calls in call order, each recorded now (the session manager calls it once a
    // session has started or resumed).
    void replayCallsWaitingForSession();
    // The session start ended without a session because this user is not recorded (sampling, the
    // user filter, a configuration that records nobody): waiting calls are dropped, and later ones
    // too until a session starts.
    void userNotRecorded();

    void markViewAsSensitiveInformation(const std::shared_ptr<platform::View>& view);
    void unMarkViewAsSensitiveInformation(const std::shared_ptr<platform::View>& view);
    void markViewsAsSensitiveInformation(const std::vector<std::shared_ptr<platform::View>>& views);
    void unMarkViewsAsSensitiveInformation(const std::vector<std::shared_ptr<platform::View>>& views);
    void markScreenAsSensitiveInformation();
    void unMarkScreenAsSensitiveInformation();
    void markAllTextFieldsAsSensitiveInformation();
    // Masks the controller's view when the configuration's view-controller list names its class.
    void handleViewControllerBlacklistForViewController(const std::shared_ptr<platform::ViewController>& controller);

    void showFeedback(const std::string& feedbackId);
    void showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController);
    void showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController,
                      bool animated);
    void showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController,
                      bool animated, bool previewMode);
    void showFeedbackWithPreviewMode(const std::string& feedbackId, bool previewMode);
    bool isShowingFeedback() const;
    // The most recently presented form, or none.
    std::shared_ptr<FeedbackContainerViewController> currentFeedback() const;

    void startEventMarker();
    void stopEventMarker();
    static void enableEventMarkerGesture(bool enable);

    static void ignoreKeyboardGestures(bool ignore);
    static void overrideAppVersionConfiguration(const std::string& appVersion);
    static void overrideBuildTypeConfiguration(const std::string& buildType);

    void setDebugMode(bool debugMode);
    void setDebugDelegate(std::shared_ptr<TovikSDKDebugProtocol> delegate);
    std::shared_ptr<TovikSDKDebugProtocol> debugDelegate() const;
    void postDidStartSessionToDebugDelegate(const std::optional<std::string>& sessionId);
    // Hands a formatted log line of the OS-log destination to the debug delegate.
    void postLogToDebugDelegate(const std::string& line);

    // ---- replay link and session metadata (TovikPrivate+ReplayLink.cpp) -----------------------------------
    using CurrentSessionReplayUrlCompletion = std::function<void(const std::string& url)>;
    using SessionMetadata = std::map<std::string, std::string>;
    using CurrentSessionMetadataCompletion = std::function<void(const SessionMetadata& metadata)>;
    bool canUploadSessionReplay() const;
    std::string urlForCurrentSessionReplay() const;
    void urlForCurrentSessionReplayWithCompletion(CurrentSessionReplayUrlCompletion completion);
    std::optional<SessionMetadata> metadataForCurrentSession() const;
    void metadataForCurrentSessionWithCompletion(CurrentSessionMetadataCompletion completion);
    // Called by the session manager after each start or resume: hands the answers to the waiting
    // completions (in registration order, each at most once).
    void notifyCurrentSessionReplayUrlAvailableIfNeeded();
    void notifySessionMetadataAvailableIfNeeded();

    // Puts the facade's activation state back as a fresh launch leaves it (lifecycle flags, timer,
    // first-activation set-up, service pause, waiting completions, switches). Keeps the logging set-up
    // and initialized. For tests that play several launches in one process.
    void resetLifecycleStateForTesting();

    TovikPrivate(const TovikPrivate&) = delete;
    TovikPrivate& operator=(const TovikPrivate&) = delete;

private:
    TovikPrivate();
    ~TovikPrivate();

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
    std::optional<std::string> overrideAppVersionConfig_;
    std::optional<std::string> overrideBuildTypeConfig_;
    std::atomic<bool> ignoreKeyboardGestures_{false};
    std::atomic<bool> debugMode_{false};

    std::shared_ptr<LogFormatter> logFormatter_;

    // The lifecycle observers' tokens (main thread).
    std::vector<std::uint64_t> observerTokens_;
    std::shared_ptr<platform::LongPressGestureRecognizer> eventMarkerGesture_;
    std::shared_ptr<FeedbackContainerViewController> currentFeedback_;
    AtomicSharedPointer<TovikSDKDebugProtocol> debugDelegate_;
    // A page view / orientation event is waiting for a session (one wait at a time).
    std::atomic<bool> pageViewWaiting_{false};
    std::atomic<bool> orientationWaiting_{false};

    // The calls waiting for a session (see recordWithSession). Its lock is taken alone.
    mutable std::mutex waitingCallsMutex_;
    std::deque<std::function<void()>> waitingCalls_;
    std::size_t waitingCallsDropped_ = 0;  // oldest calls pushed out since the last replay
    bool replayingWaitingCalls_ = false;
    std::atomic<bool> disabledByHost_{false};    // +disable ran (until the next initialize)
    std::atomic<bool> userNotRecorded_{false};   // until a session starts or the next initialize
    std::atomic<int> lastDropLogged_{0};        // the drop reason last logged (0: none)

    // Runs `record` now when a session exists, keeps it waiting while one is about to start, or drops
    // it (see kCallsWaitingForSessionCapacity). `operation` names the call in the log.
    void recordWithSession(const char* operation, std::function<void()> record);
    // Empties the buffer, logging how many calls were dropped and why.
    void dropCallsWaitingForSession(const char* why);

    mutable std::mutex callbacksMutex_;  // guards the two waiting lists
    std::vector<std::shared_ptr<CurrentSessionReplayUrlCallback>> currentSessionReplayUrlCallbacks_;
    std::vector<std::shared_ptr<CurrentSessionMetadataCallback>> currentSessionMetadataCallbacks_;

    // The pause pair is read from other threads (the session manager, the recorder): one atomic word
    // holds both, so a reader never sees the service of one pair with the scope of another.
    static constexpr std::uint64_t kNoServicePaused = (std::uint64_t{PauseService::None} << 32) | PauseScope::None;
    std::atomic<std::uint64_t> pausePair_{kNoServicePaused};

    // Wires the session manager's slots that belong to the facade (service pauses, the replay
    // completions, the masking pass, the debug delegate).
    void connectSessionManager();
    // An internal-property event added to the current session on the calling thread (termination).
    void addSessionInternalPropertiesNow(const nlohmann::json& properties);
};

}  // namespace tovik
