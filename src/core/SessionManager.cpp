#include "core/SessionManager.h"

namespace tovik {

AppEnvironment bit_currentAppEnvironment() { return AppEnvironment::Development; }
bool bit_isAppStoreReceiptSandbox() { return false; }
bool bit_hasEmbeddedMobileProvision() { return false; }

SessionManager& SessionManager::sharedManager() {
    static SessionManager* instance = new SessionManager();
    return *instance;
}

SessionManager::SessionManager() = default;
SessionManager::~SessionManager() = default;

void SessionManager::updateFromConfig() {}
void SessionManager::continueStartingSession(bool) {}
void SessionManager::restoreSession() {}
void SessionManager::startOrResumeSessionForceNewSession(bool) {}
std::optional<std::string> SessionManager::savedUserId() { return std::nullopt; }
void SessionManager::saveUserId(const std::string&) {}
std::string SessionManager::createAndSaveNewUserId() { return {}; }
std::string SessionManager::newUserId() { return {}; }
std::string SessionManager::randomHexadecimalStringWithLenght(unsigned) { return {}; }
void SessionManager::addDefaultBuildSessionProperties() {}
void SessionManager::addAppStoreBuildSessionProperties() {}
void SessionManager::addTestFlightBuildSessionProperties() {}
void SessionManager::addDebugBuildSessionProperties() {}
void SessionManager::startRecording() {}
void SessionManager::addEvent(const std::shared_ptr<AbstractEvent>&, std::uint64_t) {}
void SessionManager::handleAddEvent(const std::shared_ptr<AbstractEvent>&, std::uint64_t) {}
void SessionManager::addAllEventsWithTime(std::uint64_t) {}
void SessionManager::addSessionEndEvent() {}
void SessionManager::stopRecordingNow() {}
void SessionManager::endSessionWithPersist(bool) {}
void SessionManager::endSessionInBackground() {}
void SessionManager::endSessionAfterBackgroundIdle() {}
void SessionManager::forceStopAllUBA() {}
void SessionManager::forceStartNewSessionWhenNeeded() {}
void SessionManager::persistSessions() {}
void SessionManager::pauseSession(std::function<void()> completion) {
    if (completion) completion();
}
void SessionManager::pause() {}
void SessionManager::resume() {}
void SessionManager::savePaused(bool) {}
void SessionManager::addToVideoQueue() {}
void SessionManager::currentSessionDidCrash() {}
std::vector<std::shared_ptr<Session>> SessionManager::peekConcurrentSessions() { return {}; }
void SessionManager::removeFromQueue(const std::shared_ptr<Session>&) {}
std::filesystem::path SessionManager::configurationFilePath() { return {}; }
std::shared_ptr<Session> SessionManager::currentSession() const { return nullptr; }

}  // namespace tovik
