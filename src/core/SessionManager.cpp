#include "core/SessionManager.h"

#include "TovikSDK/TovikConstants.h"

#include <algorithm>
#include <cctype>
#include <random>

#include "capture/UIViewController+Swizzle.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/FacadeLink.h"
#include "core/Guarded.h"
#include "core/InternalPropertyCodes.h"
#include "core/SDKConfigManager.h"
#include "core/SessionQueue.h"
#include "core/ViewControllerUtilities.h"
#include "core/SessionUploader.h"
#include "core/config/ConfigurationModel.h"
#include "core/support/CrashSafeMutex.h"
#include "core/support/DeviceFacts.h"
#include "core/support/LibraryLogger.h"
#include "core/events/SessionEndEvent.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "core/events/SessionStartEvent.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "recording/StorageWatchDog.h"
#include "recording/VideoRecorder.h"

namespace tovik {

namespace {
constexpr const char* kPausedDefaultsKey = kTovikPausedKey;
constexpr const char* kSessionArchiveName = "session_config";
constexpr std::uint64_t kNotPaused = PauseScope::None;
constexpr std::uint64_t kServiceAllData = PauseService::AllDataAndVideo;
constexpr std::uint64_t kServiceSessionReplay = PauseService::SessionReplayVideo;
constexpr std::uint64_t kScopeAllSessions = PauseScope::AllSessions;
constexpr unsigned kUserIdLength = 32;
constexpr double kRecordingStartDelay = 0.1;
constexpr double kPauseStoreDelay = 5.0;
// After a background idle end the session is looked at every few seconds and leaves the queue as
// soon as the collection service has accepted its batches; after the last look it is left to the
// uploader's tick (or to the archive at termination).
constexpr double kAcceptedCheckInterval = 4.0;
constexpr int kAcceptedChecks = 15;

std::uint64_t nowMilliseconds() { return DateUtilities::getCurrentTimeStampMilliseconds(); }

std::optional<std::string> bundleVersion() {
    auto bundle = platform::Bundle::mainBundle();
    if (!bundle) return std::nullopt;
    auto value = bundle->objectForInfoDictionaryKey("CFBundleVersion");
    if (value && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The batches of a session were all accepted by the collection service (or hold nothing).
bool batchesAccepted(const Session& session) {
    auto current = session.eventMessage();
    if (current && !current->isEmpty()) return false;
    for (const auto& batch : session.eventMessages()) {
        if (batch && !batch->uploaded() && !batch->isEmpty()) return false;
    }
    return true;
}

// Unlocks at the end of the scope when the lock was had.
struct ScopedUnlock {
    CrashSafeMutex& mutex;
    bool locked;
    ~ScopedUnlock() {
        if (locked) mutex.unlock();
    }
};

}  // namespace

AppEnvironment bit_currentAppEnvironment() {
    // The stand-in platform runs the app as the simulator does: a development build.
    if (DeviceFacts::current().isSimulator) return AppEnvironment::Development;
    if (bit_hasEmbeddedMobileProvision()) return AppEnvironment::Development;
    if (bit_isAppStoreReceiptSandbox()) return AppEnvironment::TestFlight;
    return AppEnvironment::AppStore;
}

bool bit_isAppStoreReceiptSandbox() { return false; }

bool bit_hasEmbeddedMobileProvision() {
    auto bundle = platform::Bundle::mainBundle();
    return bundle && bundle->pathForResource("embedded", "mobileprovision").has_value();
}

SessionManager& SessionManager::sharedManager() {
    static SessionManager* instance = new SessionManager();
    return *instance;
}

SessionManager::SessionManager()
    : currentQueue_(std::make_shared<SessionQueue>()),
      storageWatchDog_(std::make_unique<StorageWatchDog>()),
      archiveQueue_(platform::DispatchQueue::serial("TOVIK_SESSION_ARCHIVE_QUEUE")) {
    environment_.store(std::make_shared<const Environment>(defaultEnvironment()));
    SessionUploader::sharedUploader();
}

SessionManager::~SessionManager() = default;

SessionManager::Environment SessionManager::defaultEnvironment() {
    Environment env;
    env.currentConfiguration = [] { return SDKConfigManager::sharedInstance().currentConfiguration(); };
    env.siteId = [] { return SDKConfigManager::sharedInstance().siteId(); };
    env.storedUserId = [] { return SDKConfigManager::sharedInstance().savedUserId(); };
    env.storeUserId = [](const std::string& userId) { SDKConfigManager::sharedInstance().saveUserId(userId); };
    // The facade's part, as the facade installed it (FacadeLink).
    env.facadePaused = [] {
        const auto facade = FacadeLink::calls();
        return facade->paused && facade->paused();
    };
    env.isPausedForService = [](std::uint64_t service) -> std::uint64_t {
        if (service > 0xffffffffu) return kNotPaused;
        const auto facade = FacadeLink::calls();
        return facade->isPausedForService ? facade->isPausedForService(static_cast<unsigned>(service)) : kNotPaused;
    };
    env.onlyEnableForAuthorizedUsers = [] {
        const auto facade = FacadeLink::calls();
        return facade->onlyEnableForAuthorizedUsers && facade->onlyEnableForAuthorizedUsers();
    };
    env.facadeStartOrResumeSession = [](bool force) {
        if (const auto facade = FacadeLink::calls(); facade->startOrResumeSession) facade->startOrResumeSession(force);
    };
    env.sendSessionInternalProperties = [](const nlohmann::json& properties) {
        const auto facade = FacadeLink::calls();
        if (facade->sendSessionInternalPropertyValues) facade->sendSessionInternalPropertyValues(properties);
    };
    env.markAllTextFieldsAsSensitiveInformation = [] {
        const auto facade = FacadeLink::calls();
        if (facade->markAllTextFieldsAsSensitiveInformation) facade->markAllTextFieldsAsSensitiveInformation();
    };
    env.notifyCurrentSessionReplayUrlAvailableIfNeeded = [] {
        if (const auto facade = FacadeLink::calls(); facade->sessionAvailable) facade->sessionAvailable();
    };
    env.postDidStartSession = [](const std::string& sessionId) {
        if (const auto facade = FacadeLink::calls(); facade->postDidStartSession) facade->postDidStartSession(sessionId);
    };
    env.addPageViewOfTopViewController = [] {
        auto keyWindow = platform::Application::shared().keyWindow();
        if (!keyWindow) return;
        if (auto top = ViewControllerUtilities::topViewControllerFromBase(keyWindow->rootViewController())) {
            UIViewControllerSwizzle::addPageViewEvent(*top);
        }
    };
    env.applicationIsActive = [] {
        return platform::Application::shared().applicationState() == platform::ApplicationState::Active;
    };
    env.appEnvironment = [] { return bit_currentAppEnvironment(); };
    env.recorderRecording = [] { return VideoRecorder::sharedInstance().recording(); };
    env.startRecorder = [] { VideoRecorder::sharedInstance().startRecording(); };
    env.stopRecorder = [](std::function<void()> completion) {
        VideoRecorder::sharedInstance().stopRecording(std::move(completion));
    };
    env.currentVideoAsset = [] { return VideoRecorder::sharedInstance().currentVideoAsset(); };
    env.completeRecorderNow = [] { VideoRecorder::sharedInstance().completeCurrentRecordingSessionNow(); };
    env.uploaderStopped = [] { return SessionUploader::sharedUploader().stopped(); };
    env.startUploadTimer = [] { SessionUploader::sharedUploader().initializeEventUploadTimer(); };
    env.stopUploadTimer = [] { SessionUploader::sharedUploader().stopEventUploadInterval(); };
    env.uploadSessionNow = [](const std::shared_ptr<Session>& session) {
        SessionUploader::sharedUploader().uploadSessionNow(session);
    };
    return env;
}

void SessionManager::setEnvironment(Environment replacement) {
    Environment defaults = defaultEnvironment();
#define TOVIK_SLOT(name) \
    if (!replacement.name) replacement.name = std::move(defaults.name);
    TOVIK_SLOT(currentConfiguration)
    TOVIK_SLOT(siteId)
    TOVIK_SLOT(storedUserId)
    TOVIK_SLOT(storeUserId)
    TOVIK_SLOT(facadePaused)
    TOVIK_SLOT(isPausedForService)
    TOVIK_SLOT(onlyEnableForAuthorizedUsers)
    TOVIK_SLOT(facadeStartOrResumeSession)
    TOVIK_SLOT(sendSessionInternalProperties)
    TOVIK_SLOT(markAllTextFieldsAsSensitiveInformation)
    TOVIK_SLOT(notifyCurrentSessionReplayUrlAvailableIfNeeded)
    TOVIK_SLOT(postDidStartSession)
    TOVIK_SLOT(addPageViewOfTopViewController)
    TOVIK_SLOT(applicationIsActive)
    TOVIK_SLOT(appEnvironment)
    TOVIK_SLOT(recorderRecording)
    TOVIK_SLOT(startRecorder)
    TOVIK_SLOT(stopRecorder)
    TOVIK_SLOT(currentVideoAsset)
    TOVIK_SLOT(completeRecorderNow)
    TOVIK_SLOT(uploaderStopped)
    TOVIK_SLOT(startUploadTimer)
    TOVIK_SLOT(stopUploadTimer)
    TOVIK_SLOT(uploadSessionNow)
#undef TOVIK_SLOT
    environment_.store(std::make_shared<const Environment>(std::move(replacement)));
}

std::shared_ptr<const SessionManager::Environment> SessionManager::environment() const {
    return environment_.load();
}

StorageWatchDog& SessionManager::storageWatchDog() { return *storageWatchDog_; }

// ---- configuration and start ----------------------------------------------------------------

void SessionManager::updateFromConfig() {
    guarded([&] { continueStartingSession(!environment()->onlyEnableForAuthorizedUsers()); });
}

void SessionManager::continueStartingSession(bool force) {
    guarded([&] {
        auto env = environment();
        storageWatchDog_->updateFromConfig();
        if (!env->applicationIsActive()) return;
        if (env->facadePaused()) return;
        env->facadeStartOrResumeSession(force);
    });
}

void SessionManager::startOrResumeSessionForceNewSession(bool force) {
    guarded([&] {
        auto env = environment();
        std::shared_ptr<ConfigurationModel> configuration = env->currentConfiguration();
        if (configuration) configuration->setSampling();
        if (storageWatchDog_->stopped()) storageWatchDog_->checkUBAEnabled();
        if (!configuration || !configuration->canStartUBA() || !configuration->isBaseConfigurationEnabled()) return;
        if (storageWatchDog_->stopped()) storageWatchDog_->startStorageWatchDog();
        if (env->uploaderStopped()) env->startUploadTimer();
        const std::uint64_t now = nowMilliseconds();

        // A finished session is never resumed: its batches may be uploaded and the session dropped from
        // the queue already, so whatever it recorded from now on would never be sent.
        std::shared_ptr<Session> current = currentSession();
        if (!current || force || current->finished()) {
            std::optional<std::string> userId = savedUserId();
            if (!userId || userId->empty()) userId = createAndSaveNewUserId();
            // A session that was current before stays in the queue unchanged.
            std::shared_ptr<Session> session = Session::initWithSiteId(env->siteId().value_or(""), *userId);
            env->postDidStartSession(session->sessionId());
            currentSession_.store(session);
            currentQueue_->enqueueSession(session);
            EventManager::sharedManager().addEvent(
                std::make_shared<SessionStartEvent>(0, "0", static_cast<std::int64_t>(now)), now);
        }
        if (force) env->addPageViewOfTopViewController();
        env->markAllTextFieldsAsSensitiveInformation();
        platform::DispatchQueue::main()->after(kRecordingStartDelay,
                                               [] { SessionManager::sharedManager().startRecording(); });
        addDefaultBuildSessionProperties();
        env->notifyCurrentSessionReplayUrlAvailableIfNeeded();
    });
}

// ---- anonymous user identifier ------------------------------------------------------------------

std::optional<std::string> SessionManager::savedUserId() { return environment()->storedUserId(); }

void SessionManager::saveUserId(const std::string& userId) { environment()->storeUserId(userId); }

std::string SessionManager::createAndSaveNewUserId() {
    std::string userId = newUserId();
    saveUserId(userId);
    return userId;
}

std::string SessionManager::newUserId() { return randomHexadecimalStringWithLenght(kUserIdLength); }

std::string SessionManager::randomHexadecimalStringWithLenght(unsigned count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::random_device source;
    std::uniform_int_distribution<int> digit(0, 15);
    std::string text;
    text.reserve(count);
    for (unsigned i = 0; i < count; ++i) text.push_back(kDigits[digit(source)]);
    return text;
}

// ---- build-type internal properties ------------------------------------------------------------

void SessionManager::sendInternalProperties(const nlohmann::json& properties) {
    environment()->sendSessionInternalProperties(properties);
}

void SessionManager::addDefaultBuildSessionProperties() {
    guarded([&] {
        auto env = environment();
        switch (env->appEnvironment()) {
            case AppEnvironment::AppStore:
                addAppStoreBuildSessionProperties();
                break;
            case AppEnvironment::TestFlight:
                addTestFlightBuildSessionProperties();
                break;
            default:
                addDebugBuildSessionProperties();
                break;
        }
        auto configuration = env->currentConfiguration();
        if (configuration && configuration->replayConfig && configuration->replayConfig->replayUploadConfig) {
            sendInternalProperties({{InternalPropertyKey::ReplayUploadConfig, lowercased(*configuration->replayConfig->replayUploadConfig)}});
        }
    });
}

void SessionManager::addAppStoreBuildSessionProperties() {
    sendInternalProperties({{InternalPropertyKey::BuildType, BuildTypeCode::AppStore}});
    if (auto version = bundleVersion()) sendInternalProperties({{InternalPropertyKey::BuildNumber, *version}});
}

void SessionManager::addTestFlightBuildSessionProperties() {
    sendInternalProperties({{InternalPropertyKey::BuildType, BuildTypeCode::TestFlight}});
    if (auto version = bundleVersion()) sendInternalProperties({{InternalPropertyKey::BuildNumber, *version}});
    sendInternalProperties({{InternalPropertyKey::TestFlight, true}});
}

void SessionManager::addDebugBuildSessionProperties() {
    sendInternalProperties({{InternalPropertyKey::BuildType, BuildTypeCode::Development}});
    if (auto version = bundleVersion()) sendInternalProperties({{InternalPropertyKey::BuildNumber, *version}});
    sendInternalProperties({{InternalPropertyKey::Development, true}});
}

// ---- recording ------------------------------------------------------------------------------------

void SessionManager::startRecording() {
    guarded([&] {
        auto env = environment();
        if (env->facadePaused()) return;
        if (env->isPausedForService(kServiceSessionReplay) == kScopeAllSessions ||
            env->isPausedForService(kServiceAllData) == kScopeAllSessions) {
            sendInternalProperties({{InternalPropertyKey::RecordingStatus, RecordingStatusCode::ReplayDisabledForAllSessions}});
            libraryLogger()->warn("Session replay disabled for all sessions");
            return;
        }
        auto configuration = env->currentConfiguration();
        if (configuration && configuration->replayConfig && configuration->replayConfig->enabled &&
            !env->recorderRecording()) {
            env->startRecorder();
        }
    });
}

// ---- event intake ------------------------------------------------------------------------------------

void SessionManager::addEvent(const std::shared_ptr<AbstractEvent>& event, std::uint64_t time) {
    guarded([&] {
        std::shared_ptr<Session> session;
        {
            // The session is looked up under the buffer's lock: an event buffered here is then always
            // seen by the flush that follows the first event of a new session. On the crash path a
            // lock held elsewhere is passed over: the event ("App Crash") goes to the current session.
            const bool locked = eventsMutex_.lockOrGiveUpOnCrashPath();
            ScopedUnlock unlock{eventsMutex_, locked};
            session = currentSession();
            if (!session) {
                if (locked) bufferLocked(event);
                return;
            }
        }
        if (environment()->facadePaused()) return;
        addToSession(event, time, std::move(session));
    });
}

void SessionManager::addToSession(const std::shared_ptr<AbstractEvent>& event, std::uint64_t time,
                                  std::shared_ptr<Session> session) {
    // The session seen under the lock may end before the event reaches it: it then refuses the event,
    // which goes to the session current now, or back to the buffer.
    if (CrashSafeMutex::onCrashPath()) {
        session->addEvent(event, time);  // never refused there, and the buffer waits
        return;
    }
    while (!session->addEventUnlessRetired(event, time)) {
        std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
        session = currentSession();
        if (!session) {
            bufferLocked(event);
            return;
        }
    }
    bool pending = false;
    {
        std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
        pending = !events_.empty();
    }
    if (pending) addAllEventsWithTime(time);
}

void SessionManager::bufferLocked(const std::shared_ptr<AbstractEvent>& event) {
    if (event && eventMembers_.insert(event.get()).second) events_.push_back(event);
}

void SessionManager::addAllEventsWithTime(std::uint64_t time) {
    std::vector<std::shared_ptr<AbstractEvent>> buffered;
    std::shared_ptr<Session> session;
    {
        // The buffer is handed to the session seen under the same lock.
        std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
        session = currentSession();
        if (!session || events_.empty()) return;
        buffered.swap(events_);
        eventMembers_.clear();
    }
    for (std::size_t i = 0; i < buffered.size(); ++i) {
        bool refused = false;
        guarded([&] { refused = !session->addEventUnlessRetired(buffered[i], time + 3 + i); });
        if (!refused) continue;
        // The session ended meanwhile: the rest waits for the next one, ahead of what arrived since.
        std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
        std::vector<std::shared_ptr<AbstractEvent>> rest;
        for (std::size_t j = i; j < buffered.size(); ++j) {
            if (buffered[j] && eventMembers_.insert(buffered[j].get()).second) rest.push_back(buffered[j]);
        }
        events_.insert(events_.begin(), rest.begin(), rest.end());
        return;
    }
}

std::vector<std::shared_ptr<AbstractEvent>> SessionManager::pendingEvents() const {
    std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
    return events_;
}

// ---- ends ------------------------------------------------------------------------------------------------

void SessionManager::addSessionEndEvent() {
    addEvent(std::make_shared<SessionEndEvent>(0, std::string(), 0), nowMilliseconds());
}

void SessionManager::stopRecordingNow() {
    auto env = environment();
    // The crash path leaves the recorder alone: its locks may be held by the crashed or a stalled
    // thread, and the archive comes first. A segment still being written stays under its recording
    // name for the left-over scan of the next launch, as after a kill.
    if (!CrashSafeMutex::onCrashPath()) {
        guarded([&] { env->completeRecorderNow(); });
        guarded([&] {
            if (VideoAssetPtr asset = env->currentVideoAsset()) {
                asset->setEndTime();
                asset->updateFileName();
            }
        });
    }
    guarded([&] { addSessionEndEvent(); });
    guarded([&] {
        if (auto session = currentSession()) session->endSession();
    });
    forceStartNewSessionWhenNeeded();
}

void SessionManager::endSessionWithPersist(bool persist) {
    if (persist) {
        // Termination and the crash path (which waits for no lock without bound, see the facade's handleCrash):
        // the archive is written whatever step was abandoned.
        stopRecordingNow();
        // At termination the process may end as soon as this returns: a follow-up write of the archive
        // still queued or under way (after an acceptance) ends first, so none is cut off halfway and
        // leaves its temporary file behind. The crash path waits for no queue.
        if (!CrashSafeMutex::onCrashPath() && !archiveQueue_->isCurrent()) {
            guarded([&] { archiveQueue_->sync([] {}); });
        }
        guarded([&] { persistSessions(); });
        return;
    }
    guarded([&] {
        auto env = environment();
        std::shared_ptr<Session> session = currentSession();
        if (!env->applicationIsActive()) {
            env->stopRecorder([] {});
            if (session) session->endSession();
            return;
        }
        env->stopRecorder([session] {
            SessionManager& manager = SessionManager::sharedManager();
            guarded([&] {
                if (!session || manager.currentSession() == session) {
                    manager.addSessionEndEvent();
                    if (session) session->endSession();
                    manager.forceStartNewSessionWhenNeeded();
                } else {
                    // A newer session started meanwhile: end this one without touching the new one.
                    session->addEvent(std::make_shared<SessionEndEvent>(0, std::string(), 0), nowMilliseconds());
                    session->endSession();
                }
            });
        });
    });
}

void SessionManager::endSessionInBackground() { endSessionWithPersist(false); }

void SessionManager::endSessionAfterBackgroundIdle() {
    guarded([&] {
        std::shared_ptr<Session> session = currentSession();
        if (!session) return;
        libraryLogger()->warn("Session ended in background");
        auto env = environment();
        endSessionInBackground();
        if (!session->isEventsEmpty()) env->uploadSessionNow(session);
        env->stopUploadTimer();
        storageWatchDog_->stopStorageWatchDog();
        // Archived now as well: +disable clears the credentials right after this call, so the upload
        // may never happen in this run; the next launch then uploads the session from the archive.
        // The archive follows the queue from here on (see removeFromQueue), so a session uploaded
        // meanwhile is not sent twice.
        persistSessions();
        // The session leaves the queue once its batches are accepted, not after a fixed delay: an
        // upload that fails (offline) must leave it queued for the next tick and the archive.
        removeWhenUploaded(session, kAcceptedChecks);
    });
}

void SessionManager::removeWhenUploaded(const std::shared_ptr<Session>& session, int checksLeft) {
    std::weak_ptr<Session> weak = session;
    platform::DispatchQueue::main()->after(kAcceptedCheckInterval, [weak, checksLeft] {
        std::shared_ptr<Session> session = weak.lock();
        if (!session) return;
        SessionManager& manager = SessionManager::sharedManager();
        auto queued = manager.peekConcurrentSessions();
        if (std::find(queued.begin(), queued.end(), session) == queued.end()) return;
        if (session->finished() && batchesAccepted(*session)) {
            manager.removeFromQueue(session);
        } else if (checksLeft > 1) {
            manager.removeWhenUploaded(session, checksLeft - 1);
        }
    });
}

void SessionManager::forceStopAllUBA() {
    guarded([&] {
        auto env = environment();
        // The storage stop is the watchdog's own flag: the configuration's forceStopUBA stays what the
        // document said, so lifting the storage stop can never lift that kill switch.
        StorageWatchDog::setCaptureStoppedForStorage(true);
        env->stopRecorder([] {
            SessionManager& manager = SessionManager::sharedManager();
            guarded([&] { manager.addSessionEndEvent(); });
            guarded([&] {
                if (auto session = manager.currentSession()) session->endSession();
            });
            guarded([&] { manager.persistSessions(); });
            guarded([&] { manager.addToVideoQueue(); });
            guarded([&] { manager.environment()->stopUploadTimer(); });
        });
    });
}

void SessionManager::forceStartNewSessionWhenNeeded() { releaseCurrentSession(nullptr); }

void SessionManager::releaseCurrentSession(const std::shared_ptr<Session>& only) {
    std::shared_ptr<Session> session;
    {
        // Under the buffer's lock, so that an event either reaches the session before it is retired or
        // finds no current session and is buffered. On the crash path a lock that cannot be had is
        // passed over: the current session is let go all the same.
        ScopedUnlock unlock{eventsMutex_, eventsMutex_.lockOrGiveUpOnCrashPath()};
        session = currentSession();
        if (!session || (only && session != only)) return;
        currentSession_.store(nullptr);
    }
    guarded([&] { session->retire(); });
}

// ---- archive ----------------------------------------------------------------------------------------------

std::filesystem::path SessionManager::configurationFilePath() {
    return platform::AppContainer::documents() / kSessionArchiveName;
}

void SessionManager::persistSessions() {
    try {
        // On the crash path the write goes ahead even when another write holds the lock: each write
        // goes through a temporary file of its own and a rename.
        const bool locked = archiveMutex_.lockOrGiveUpOnCrashPath();
        ScopedUnlock unlock{archiveMutex_, locked};
        writeArchiveLocked();
    } catch (...) {
        // Not reported; the archive keeps its former content or stays absent.
    }
}

void SessionManager::writeArchiveLocked() {
    std::shared_ptr<SessionQueue> queue = currentQueue_;
    const std::vector<std::shared_ptr<Session>> sessions = queue->fetchSessions();
    if (sessions.empty()) return;  // an older archive stays in place
    // The archive keeps under the same cap as the batches in memory (restored sessions join the queue
    // before it is written, so an old archive and a new run together keep under it as well). The crash
    // path writes what there is: the cap was kept at every pass before.
    const std::size_t cap = SessionQueue::undeliveredBatchesCap();
    const bool onCrashPath = CrashSafeMutex::onCrashPath();
    if (!onCrashPath) SessionQueue::limitUndeliveredBatches(sessions, cap);
    std::vector<std::uint8_t> data = platform::KeyedArchiver::archivedData(*queue);
    // The sessions' own records come on top of their batches: make room for them as well.
    for (int attempt = 0; !onCrashPath && data.size() > cap && attempt < 3; ++attempt) {
        const std::size_t batches = SessionQueue::batchBytes(sessions);
        const std::size_t records = data.size() > batches ? data.size() - batches : 0;
        if (records >= cap || SessionQueue::limitUndeliveredBatches(sessions, cap - records) == 0) break;
        data = platform::KeyedArchiver::archivedData(*queue);
    }
    // Written at termination and from the crash path: a torn file would lose every archived
    // session, so it is written to a temporary file, synced and renamed over the archive.
    if (platform::FileManager::defaultManager().writeAtomically(configurationFilePath(), data)) {
        archiveWritten_.store(true);
    } else {
        libraryLogger()->error("could not write the session archive");
    }
}

void SessionManager::followQueueWithArchive() {
    guarded([&] {
        std::lock_guard<CrashSafeMutex> lock(archiveMutex_);
        if (!archiveWritten_.load()) return;
        const std::vector<std::shared_ptr<Session>> sessions = currentQueue_->fetchSessions();
        const std::shared_ptr<Session> current = currentSession();
        // The live session alone is not kept in the archive (termination and crashes archive it).
        const bool nothingToKeep = std::all_of(sessions.begin(), sessions.end(), [&](const std::shared_ptr<Session>& s) {
            return s == current && !s->finished();
        });
        if (!nothingToKeep) {
            writeArchiveLocked();
            return;
        }
        archiveWritten_.store(false);
        auto& files = platform::FileManager::defaultManager();
        if (files.fileExists(configurationFilePath()) && !files.removeItem(configurationFilePath())) {
            libraryLogger()->error("did not delete configuration file");
        }
    });
}

void SessionManager::batchAccepted() {
    if (!archiveWritten_.load()) return;
    // Several acceptances in a row make one write of the newest state.
    if (followPending_.exchange(true)) return;
    archiveQueue_->async([] {
        SessionManager& manager = SessionManager::sharedManager();
        manager.followPending_.store(false);
        manager.followQueueWithArchive();
    });
}

void SessionManager::restoreSession() {
    const std::filesystem::path path = configurationFilePath();
    auto& files = platform::FileManager::defaultManager();
    {
        // A kill during an archive write leaves its temporary file behind; nothing else removes it.
        std::lock_guard<CrashSafeMutex> lock(archiveMutex_);
        files.removeStaleTemporaryFiles(path);
    }
    if (!files.fileExists(path)) return;
    try {
        std::optional<std::vector<std::uint8_t>> data = files.contentsAtPath(path);
        if (!data) return;
        SessionQueue::registerArchiveClasses();
        std::shared_ptr<SessionQueue> archived = platform::KeyedUnarchiver::unarchiveAs<SessionQueue>(*data);
        if (!archived) {
            platform::Exception::raise(platform::kInvalidUnarchiveOperationException,
                                       "the session archive does not hold a session queue");
        }
        std::vector<std::shared_ptr<Session>> live = currentQueue_->fetchSessions();
        for (const auto& session : archived->fetchSessions()) {
            auto current = session->eventMessage();
            const bool holdsEvents = (current && !current->isEmpty()) || !session->eventMessages().empty();
            if (!holdsEvents) continue;
            // The same session may still be queued in this process (archived at +disable and restored
            // by a later initialize): it is queued once.
            const bool alreadyQueued = std::any_of(live.begin(), live.end(), [&](const std::shared_ptr<Session>& s) {
                return s->sessionId() == session->sessionId();
            });
            if (!alreadyQueued) currentQueue_->enqueueSession(session);
        }
    } catch (const std::exception& error) {
        // A malformed archive: nothing is restored and the file stays for the next launch.
        libraryLogger()->error("could not read the session archive: {}", error.what());
        return;
    }
    // The archive is not deleted: until the next write the restored sessions would exist only in
    // memory, and a kill (the system ending the app, a force quit) would lose every one of them. It is
    // written again at once from the queue (or removed when nothing was worth restoring) and follows
    // the queue from then on.
    archiveWritten_.store(true);
    followQueueWithArchive();
}

// ---- pause ------------------------------------------------------------------------------------------------

void SessionManager::pauseSession(std::function<void()> completion) {
    guarded([&] {
        environment()->stopRecorder([completion = std::move(completion)] {
            if (completion) completion();
        });
    });
}

void SessionManager::pause() {
    guarded([&] {
        if (!environment()->facadePaused()) pauseSession([] {});
        cancelSheduledPause_.store(false);
        platform::DispatchQueue::main()->after(kPauseStoreDelay, [] { SessionManager::sharedManager().savePaused(true); });
    });
}

void SessionManager::savePaused(bool paused) {
    if (paused && cancelSheduledPause_.load()) return;
    auto& defaults = platform::UserDefaults::standard();
    defaults.setBool(kPausedDefaultsKey, paused);
    defaults.synchronize();
    // Read back once, so that the value the crash path reads without the defaults' lock is current.
    guarded([&] { environment()->facadePaused(); });
}

void SessionManager::resume() {
    guarded([&] {
        cancelSheduledPause_.store(true);
        const bool was = environment()->facadePaused();
        savePaused(false);
        if (was) startOrResumeSessionForceNewSession(false);
    });
}

// ---- queue and bookkeeping --------------------------------------------------------------------------

void SessionManager::addToVideoQueue() {
    guarded([&] {
        VideoAssetPtr asset = environment()->currentVideoAsset();
        std::shared_ptr<Session> session = currentSession();
        if (asset && session) session->addToVideoQueue(asset);
    });
}

void SessionManager::currentSessionDidCrash() {
    if (auto session = currentSession()) session->setCrashed(true);
}

std::vector<std::shared_ptr<Session>> SessionManager::peekConcurrentSessions() {
    return currentQueue_->fetchSessions();
}

void SessionManager::removeFromQueue(const std::shared_ptr<Session>& session) {
    if (!session) return;
    guarded([&] {
        currentQueue_->removeSession(session);
        // A session out of the queue is never sent again: it no longer records either, and the next
        // start makes a new one.
        releaseCurrentSession(session);
        // An archive written in this run follows the queue, so the next launch does not send again
        // what this run has delivered.
        followQueueWithArchive();
    });
}

std::shared_ptr<Session> SessionManager::currentSession() const { return currentSession_.load(); }

void SessionManager::resetForRelaunch() {
    currentSession_.store(nullptr);
    for (const auto& session : currentQueue_->fetchSessions()) currentQueue_->removeSession(session);
    {
        std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
        events_.clear();
        eventMembers_.clear();
    }
    storageWatchDog_->stopStorageWatchDog();
    storageWatchDog_->setEnvironment({});
    StorageWatchDog::setCaptureStoppedForStorage(false);
    cancelSheduledPause_.store(false);
    archiveQueue_->sync([] {});  // a follow-up write of the last run ends before this one starts
    archiveWritten_.store(false);
    environment_.store(std::make_shared<const Environment>(defaultEnvironment()));
    // A new process knows of no failed post (and the next run's clock may start anew).
    SessionUploader::sharedUploader().forgetFailuresForRelaunch();
}

}  // namespace tovik
