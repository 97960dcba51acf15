#pragma once
// Decides when a recording session starts, resumes, pauses and ends, and holds the session being
// recorded, the queue of sessions waiting for upload, the buffer of events that arrive before a
// session exists, the storage watchdog, the anonymous user identifier and the persistent pause flag.
//
// Threads: the lifecycle entries and the delayed work run on the main thread; addEvent is entered
// from any thread. `currentSession` is an atomically replaced shared pointer, the pending buffer has its own lock
// and the session queue serializes its own set.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Session.h"
#include "core/events/AbstractEvent.h"
#include "core/support/AtomicSharedPointer.h"
#include "core/support/CrashSafeMutex.h"
#include "recording/VideoAsset.h"

namespace tovik {

class ConfigurationModel;
namespace platform {
class DispatchQueue;
}
class SessionQueue;
class StorageWatchDog;

// Build environment of the running app.
enum class AppEnvironment : int { AppStore = 0, TestFlight = 1, Development = 2 };

// Environment probes.
AppEnvironment bit_currentAppEnvironment();
bool bit_isAppStoreReceiptSandbox();
bool bit_hasEmbeddedMobileProvision();

class SessionManager {
public:
    // What the manager asks of the facade, the configuration, the screen tracking, the recording
    // controller and the uploader. Every slot has a default wired to those areas; tests and hosts
    // may replace slots (an empty slot keeps its default).
    struct Environment {
        std::function<std::shared_ptr<ConfigurationModel>()> currentConfiguration;
        std::function<std::optional<std::string>()> siteId;                    // passed at initialize
        std::function<std::optional<std::string>()> storedUserId;              // "_tovik_user_id"
        std::function<void(const std::string&)> storeUserId;
        std::function<bool()> facadePaused;                                    // "is_tovik_paused"
        std::function<std::uint64_t(std::uint64_t service)> isPausedForService;  // scope, 999 = none
        std::function<bool()> onlyEnableForAuthorizedUsers;
        std::function<void(bool force)> facadeStartOrResumeSession;            // the facade's start rule
        std::function<void(const nlohmann::json&)> sendSessionInternalProperties;
        std::function<void()> markAllTextFieldsAsSensitiveInformation;
        std::function<void()> notifyCurrentSessionReplayUrlAvailableIfNeeded;
        std::function<void(const std::string& sessionId)> postDidStartSession;  // debug delegate
        std::function<void()> addPageViewOfTopViewController;
        std::function<bool()> applicationIsActive;
        std::function<AppEnvironment()> appEnvironment;
        std::function<bool()> recorderRecording;
        std::function<void()> startRecorder;
        std::function<void(std::function<void()> completion)> stopRecorder;  // completion exactly once
        std::function<VideoAssetPtr()> currentVideoAsset;
        std::function<void()> completeRecorderNow;
        std::function<bool()> uploaderStopped;
        std::function<void()> startUploadTimer;
        std::function<void()> stopUploadTimer;
        std::function<void(const std::shared_ptr<Session>&)> uploadSessionNow;
    };

    static SessionManager& sharedManager();

    // Replaces the given slots; empty slots get their defaults back.
    void setEnvironment(Environment environment);
    std::shared_ptr<const Environment> environment() const;

    void updateFromConfig();
    void continueStartingSession(bool force);
    // Removes what killed archive writes left behind, re-queues the sessions archived by an earlier run
    // that still hold events and writes the archive again at once from the queue (the same format); from
    // then on the archive follows the queue. A malformed archive is left in place.
    void restoreSession();
    void startOrResumeSessionForceNewSession(bool force);

    std::optional<std::string> savedUserId();
    void saveUserId(const std::string& userId);
    std::string createAndSaveNewUserId();
    std::string newUserId();
    std::string randomHexadecimalStringWithLenght(unsigned count);

    void addDefaultBuildSessionProperties();
    void addAppStoreBuildSessionProperties();
    void addTestFlightBuildSessionProperties();
    void addDebugBuildSessionProperties();

    void startRecording();

    // The intake of every event that passed the event door (any thread).
    void addEvent(const std::shared_ptr<AbstractEvent>& event, std::uint64_t time);
    void addAllEventsWithTime(std::uint64_t time);

    void addSessionEndEvent();
    void stopRecordingNow();
    void endSessionWithPersist(bool persist);
    void endSessionInBackground();
    void endSessionAfterBackgroundIdle();
    void forceStopAllUBA();
    void forceStartNewSessionWhenNeeded();
    // Archives the session queue to Documents/session_config (temporary file, fsync, rename).
    void persistSessions();
    // The collection service accepted a batch: an archive that follows the queue is written again (on
    // the archive queue), so the next launch does not send it a second time.
    void batchAccepted();
    // The lock of the pending buffer, for tests that hold it while the app crashes.
    CrashSafeMutex& pendingBufferMutexForTesting() { return eventsMutex_; }

    void pauseSession(std::function<void()> completion);
    void pause();
    void resume();
    void savePaused(bool paused);

    void addToVideoQueue();
    void currentSessionDidCrash();
    std::vector<std::shared_ptr<Session>> peekConcurrentSessions();
    void removeFromQueue(const std::shared_ptr<Session>& session);
    std::filesystem::path configurationFilePath();

    std::shared_ptr<Session> currentSession() const;

    StorageWatchDog& storageWatchDog();
    // Events waiting for the first session (a snapshot).
    std::vector<std::shared_ptr<AbstractEvent>> pendingEvents() const;
    // Back to the state of a fresh launch: no current session, an empty queue and buffer, default
    // collaborators. For tests that relaunch the app inside one process.
    void resetForRelaunch();

    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

private:
    SessionManager();
    ~SessionManager();

    static Environment defaultEnvironment();
    void sendInternalProperties(const nlohmann::json& properties);
    // Adds to the session seen under the buffer's lock, or where the event belongs when that one ended.
    void addToSession(const std::shared_ptr<AbstractEvent>& event, std::uint64_t time, std::shared_ptr<Session> session);
    void bufferLocked(const std::shared_ptr<AbstractEvent>& event);  // eventsMutex_ held
    // Clears currentSession (when it is `only`, or whatever it is for nullptr) and retires it.
    void releaseCurrentSession(const std::shared_ptr<Session>& only);
    // Writes the archive of the queue, or removes it once only the live session is left (or none).
    void followQueueWithArchive();
    void writeArchiveLocked();  // archiveMutex_ held (or given up on the crash path)
    void removeWhenUploaded(const std::shared_ptr<Session>& session, int checksLeft);

    AtomicSharedPointer<Session> currentSession_;
    std::shared_ptr<SessionQueue> currentQueue_;
    // The pending buffer, and the choice between it and the current session. Crash-safe: the crash
    // path records "App Crash" through here even when another thread holds it.
    mutable CrashSafeMutex eventsMutex_;
    std::vector<std::shared_ptr<AbstractEvent>> events_;
    std::unordered_set<const AbstractEvent*> eventMembers_;
    std::unique_ptr<StorageWatchDog> storageWatchDog_;
    std::atomic<bool> cancelSheduledPause_{false};
    std::atomic<bool> archiveWritten_{false};  // Documents/session_config follows the queue
    // Serialises the archive writes and removals of this process (each writes the newest state).
    CrashSafeMutex archiveMutex_;
    std::shared_ptr<platform::DispatchQueue> archiveQueue_;  // the writes that follow acceptances
    std::atomic<bool> followPending_{false};
    AtomicSharedPointer<const Environment> environment_;
};

}  // namespace tovik
