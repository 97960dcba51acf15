// The facade's instance, start-up, session start rule and +disable.
#include "facade/TovikPrivate.h"
#include "TovikSDK/TovikVersion.h"

#include "core/DateUtilities.h"
#include "core/FacadeLink.h"
#include "core/InternalPropertyCodes.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/StringUtilities.h"
#include "core/UserIDFilterHelper.h"
#include "capture/RecorderBridge.h"
#include "core/EventManager.h"
#include "facade/LogFormatter.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Exception.h"
#include "platform/logging/Log.h"
#include "platform/net/Reachability.h"

namespace tovik {

namespace {

constexpr double kStartRetrySeconds = 0.5;

// The sessions, the uploader and the recorder reach the facade through FacadeLink, installed when the
// facade's instance comes up (before any of them runs for it).
FacadeLink::Calls facadeCalls() {
    FacadeLink::Calls calls;
    calls.paused = [] { return TovikPrivate::mainInstance().paused(); };
    calls.isPausedForService = [](unsigned service) { return TovikPrivate::isPausedForService(service); };
    calls.onlyEnableForAuthorizedUsers = [] { return TovikPrivate::mainInstance().onlyEnableForAuthorizedUsers(); };
    calls.startOrResumeSession = [](bool force) { TovikPrivate::mainInstance().startOrResumeSessionForceNewSession(force); };
    calls.sendSessionInternalPropertyValues = [](const nlohmann::json& properties) {
        TovikPrivate::mainInstance().sendSessionInternalPropertyValues(properties);
    };
    calls.sendSessionInternalProperties = [](const std::map<std::string, std::string>& properties) {
        TovikPrivate::mainInstance().sendSessionInternalProperties(properties);
    };
    calls.markAllTextFieldsAsSensitiveInformation = [] { TovikPrivate::mainInstance().markAllTextFieldsAsSensitiveInformation(); };
    calls.sessionAvailable = [] {
        // The host's calls that waited for this session are recorded first, in their order.
        TovikPrivate::mainInstance().replayCallsWaitingForSession();
        TovikPrivate::mainInstance().notifyCurrentSessionReplayUrlAvailableIfNeeded();
    };
    calls.postDidStartSession = [](const std::string& sessionId) {
        TovikPrivate::mainInstance().postDidStartSessionToDebugDelegate(sessionId);
    };
    return calls;
}

}  // namespace

TovikPrivate& TovikPrivate::mainInstance() {
    // Never destroyed: hooks and background queues may still reach it while the process exits.
    static TovikPrivate* instance = new TovikPrivate();
    return *instance;
}

std::string TovikPrivate::tovikSDKVersionString() { return TOVIK_SDK_VERSION_STRING; }

TovikPrivate::TovikPrivate() {
    FacadeLink::install(facadeCalls());
    try {
        // The OS-log destination gets the library's line format; the rolling file keeps the
        // logging facility's own format.
        logFormatter_ = std::make_shared<LogFormatter>(this);
        std::weak_ptr<LogFormatter> formatter = logFormatter_;
        auto osLog = platform::OSLogSink::shared();
        osLog->setFormatter([formatter](const std::string& message) {
            auto f = formatter.lock();
            return f ? f->formatLogMessage(message) : message;
        });
        platform::Log::addSink(osLog);
        if (auto file = platform::Log::makeRollingFileSink()) platform::Log::addSink(file);
    } catch (...) {
    }
    lastDeviceOrientationEventTime_.store(static_cast<std::int64_t>(DateUtilities::getCurrentTimeStamp()));
    try {
        platform::Reachability::shared().startMonitoring();
    } catch (...) {
    }
}

TovikPrivate::~TovikPrivate() = default;

std::optional<std::string> TovikPrivate::passedInUserId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return passedInUserId_;
}

// ---- initialize and disable ---------------------------------------------------------------------------

void TovikPrivate::initialize(const std::string& token, const std::string& siteId, const std::optional<std::string>& userId,
                       bool development) {
    auto& self = mainInstance();
    try {
        if (self.initialized()) return;
        auto log = platform::Log::logger();
        if (isEmpty(token)) {
            log->error("Invalid Token");
            return;
        }
        if (isEmpty(siteId)) {
            log->error("Invalid Site ID");
            return;
        }
        if (!self.useManualLifecycleCallbacks_.load()) self.initializeObservers();
        if (userId) {
            {
                std::lock_guard<std::mutex> lock(self.mutex_);
                self.passedInUserId_ = userId;
            }
            self.onlyEnableForAuthorizedUsers_.store(true);
        }
        self.disabledByHost_.store(false);
        self.userNotRecorded_.store(false);
        self.lastDropLogged_.store(0);
        auto& config = SDKConfigManager::sharedInstance();
        config.setAuthToken(token);
        config.setSiteId(siteId);
        config.initializeWithToken(token, siteId, development);
        self.initialized_.store(true);
        self.connectSessionManager();
        SessionManager::sharedManager().restoreSession();
        // The handler in force is kept (previousCrashHandler) and put back by +disable.
        self.installUncaughtExceptionHandler();
        self.installSignalHandlers();
        log->warn("Tovik SDK Version {} Initialized", tovikSDKVersionString());
    } catch (...) {
        // A step that raised abandons the call; the steps made stay made.
    }
}

void TovikPrivate::disable() {
    auto& self = mainInstance();
    try {
        if (!self.initialized()) return;
        // What the host had installed comes back (not "none" and the default dispositions: a host
        // handler installed before initialize would otherwise be lost for good).
        self.restorePreviousCrashHandlers();
        self.removeLifecycleObserversIfNeeded();
        self.invalidateBackgroundIdleSessionTimer();
        self.pauseSession();
        // Added on this thread, before the session is ended and archived: the usual asynchronous road
        // would land after the archive, or never.
        self.addSessionInternalPropertiesNow({{InternalPropertyKey::RecordingStatus, RecordingStatusCode::Disabled}});
        // The session is ended (and handed to the uploader) while the credentials and the
        // configuration are still there. The upload itself runs later, so the session manager keeps
        // the ended session archived until it is uploaded: the credentials are cleared right below.
        SessionManager::sharedManager().endSessionAfterBackgroundIdle();
        self.createNewSessionAfterBackground_.store(true);
        auto& config = SDKConfigManager::sharedInstance();
        config.setSiteId(std::nullopt);
        config.setAuthToken(std::nullopt);
        config.setCurrentConfiguration(nullptr);
        self.initialized_.store(false);
        self.disabledByHost_.store(true);
        self.lastDropLogged_.store(0);
        platform::Log::logger()->warn("Tovik SDK Version {} Disabled", tovikSDKVersionString());
        // No session comes until the next initialize: what waited for one is dropped.
        self.dropCallsWaitingForSession("Tovik is disabled");
    } catch (...) {
    }
}

// ---- wiring ---------------------------------------------------------------------------------------------

void TovikPrivate::connectSessionManager() {
    // The lower layers reach the facade through FacadeLink (installed by the constructor); the capture
    // hooks' bridge gets the facade's masking operations here.
    RecorderBridge::Providers bridge;
    bridge.markAllTextFieldsAsSensitiveInformation = [] { TovikPrivate::mainInstance().markAllTextFieldsAsSensitiveInformation(); };
    bridge.handleViewControllerBlacklistForViewController = [](const std::shared_ptr<platform::ViewController>& controller) {
        TovikPrivate::mainInstance().handleViewControllerBlacklistForViewController(controller);
    };
    bridge.markScreenAsSensitiveInformation = [] { TovikPrivate::mainInstance().markScreenAsSensitiveInformation(); };
    RecorderBridge::setProviders(std::move(bridge));
}

void TovikPrivate::resetLifecycleStateForTesting() {
    invalidateBackgroundIdleSessionTimer();
    removeLifecycleObserversIfNeeded();
    didCallStartSession_.store(false);
    appInBackground_.store(false);
    appInNotificationCenter_.store(false);
    appWillEnterForeground_.store(false);
    createNewSessionAfterBackground_.store(false);
    keyWindowHooksInstalled_.store(false);
    sendPageViewEvent_.store(false);
    didPause_.store(false);
    useManualLifecycleCallbacks_.store(false);
    disableEventMarkerGesture_.store(false);
    lastAppInBackgroundEventTime_.store(~std::uint64_t{0});
    lastDeviceOrientationEventTime_.store(static_cast<std::int64_t>(DateUtilities::getCurrentTimeStamp()));
    lastOrientation_.store(0);
    pausePair_.store(kNoServicePaused);
    pageViewWaiting_.store(false);
    orientationWaiting_.store(false);
    debugDelegate_.store(nullptr);
    debugMode_.store(false);
    ignoreKeyboardGestures_.store(false);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        backgroundTaskId_.reset();
        eventMarkerGesture_.reset();
        currentFeedback_.reset();
    }
    {
        std::lock_guard<std::mutex> lock(waitingCallsMutex_);
        waitingCalls_.clear();
        waitingCallsDropped_ = 0;
    }
    disabledByHost_.store(false);
    userNotRecorded_.store(false);
    lastDropLogged_.store(0);
    std::lock_guard<std::mutex> lock(callbacksMutex_);
    currentSessionReplayUrlCallbacks_.clear();
    currentSessionMetadataCallbacks_.clear();
}

// ---- the session start rule ---------------------------------------------------------------------------

void TovikPrivate::startOrResumeSessionForceNewSession(bool force) {
    try {
        auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
        if (!configuration) {
            platform::DispatchQueue::main()->after(
                kStartRetrySeconds, [this, force] { startOrResumeSessionForceNewSession(force); });
            return;
        }
        if (didCallStartSession_.exchange(true)) return;

        auto log = platform::Log::logger();
        const auto& base = configuration->baseConfig;
        const bool authorizedUsersOnly =
            onlyEnableForAuthorizedUsers() || (base && base->onlyEnableToAuthorizedUsers);
        if (authorizedUsersOnly) {
            if (passedInUserId()) {
                log->warn("Tovik is enabled for authorized users ONLY");
                checkIfPassedUserIsEnabledAndContinueStartingSession(force);
            } else {
                log->warn(
                    "Tovik is enabled for authorized users ONLY but no user id was found. Please initialize "
                    "TovikSDK using initialize:token siteId: userId: and pass in a user id.");
                userNotRecorded();
            }
            return;
        }
        log->warn("Tovik is enabled for {} percent of your users", base ? base->sampling : 0);
        if (paused()) log->warn("Tovik is paused. if you want to resume recording please use [Tovik.mainInstance resume]");
        auto& sessions = SessionManager::sharedManager();
        sessions.startOrResumeSessionForceNewSession(force);
        // The start rolled the sampling again: a start that made no session under a configuration
        // that records nobody here (sampled out, switched off, refused) leaves nothing to wait for.
        if (!sessions.currentSession() && !configuration->canStartUBA()) userNotRecorded();
    } catch (...) {
    }
}

void TovikPrivate::checkIfPassedUserIsEnabledAndContinueStartingSession(bool force) {
    try {
        const auto userId = passedInUserId();
        isUserEnabled(userId, [this, force, userId](bool enabled) {
            try {
                auto log = platform::Log::logger();
                const std::string user = userId.value_or("");
                if (enabled) {
                    // The answer may come after the app resigned: then this activation is over.
                    if (!appWillEnterForeground()) return;
                    log->warn("Tovik is enabled for user : {}", user);
                    SessionManager::sharedManager().startOrResumeSessionForceNewSession(force);
                    sendPageViewEvent();
                } else {
                    log->warn("Tovik is disabled for user : {}", user);
                    if (SessionManager::sharedManager().currentSession()) pauseSession();
                    userNotRecorded();
                }
            } catch (...) {
            }
        });
    } catch (...) {
    }
}

void TovikPrivate::isUserEnabled(const std::optional<std::string>& userId, std::function<void(bool)> completion) {
    if (!userId) {
        if (completion) completion(false);
        return;
    }
    UserIDFilterHelper::sharedInstance().checkEnabledForUser(*userId, [completion = std::move(completion)](bool enabled) {
        if (completion) completion(enabled);
    });
}

void TovikPrivate::pauseSession() {
    SessionManager::sharedManager().pauseSession([] {});
}

}  // namespace tovik
