#pragma once
// Decides when a recording session starts, resumes, pauses and ends, and holds the session being
// recorded, the queue of sessions waiting for upload and the buffer of events that arrive before a
// session exists.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Session.h"
#include "core/events/AbstractEvent.h"

namespace tovik {

// Build environment of the running app.
enum class AppEnvironment : int { AppStore = 0, TestFlight = 1, Development = 2 };

// Environment probes.
AppEnvironment bit_currentAppEnvironment();
bool bit_isAppStoreReceiptSandbox();
bool bit_hasEmbeddedMobileProvision();

class SessionManager {
public:
    static SessionManager& sharedManager();

    void updateFromConfig();
    void continueStartingSession(bool force);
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

    void addEvent(const std::shared_ptr<AbstractEvent>& event, std::uint64_t time);
    void handleAddEvent(const std::shared_ptr<AbstractEvent>& event, std::uint64_t time);
    void addAllEventsWithTime(std::uint64_t time);

    void addSessionEndEvent();
    void stopRecordingNow();
    void endSessionWithPersist(bool persist);
    void endSessionInBackground();
    void endSessionAfterBackgroundIdle();
    void forceStopAllUBA();
    void forceStartNewSessionWhenNeeded();
    void persistSessions();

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

    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

private:
    SessionManager();
    ~SessionManager();
};

}  // namespace tovik
