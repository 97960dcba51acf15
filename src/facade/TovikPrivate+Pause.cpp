// Pause, service pauses and internal properties of the facade.
#include <atomic>

#include "facade/TovikPrivate.h"
#include "TovikSDK/TovikConstants.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/SessionManager.h"
#include "core/support/CrashSafeMutex.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/logging/Log.h"

namespace tovik {

namespace {

constexpr double kInternalPropertyRetrySeconds = 1.0;

std::uint64_t packPair(unsigned service, unsigned scope) {
    return (static_cast<std::uint64_t>(service) << 32) | scope;
}
unsigned pairService(std::uint64_t pair) { return static_cast<unsigned>(pair >> 32); }
unsigned pairScope(std::uint64_t pair) { return static_cast<unsigned>(pair & 0xffffffffu); }

void addInternalPropertyEventNow(const nlohmann::json& properties) {
    auto event = std::make_shared<SessionInternalPropertyEvent>(
        static_cast<std::uint64_t>(SessionInternalPropertyPayloadType::AdditionalSessionInformation), properties);
    const double now = DateUtilities::getCurrentTimeStamp();
    EventManager::sharedManager().addEvent(event, now > 0 ? static_cast<std::uint64_t>(now) : 0);
}

}  // namespace

// The flag as last read from the user defaults (-1: never read). The crash path answers from it: the
// defaults' lock is held across a synchronous file write, and maybe by the crashed thread.
namespace {
std::atomic<int> gPublishedPaused{-1};
}  // namespace

bool TovikPrivate::paused() const {
    if (CrashSafeMutex::onCrashPath()) return gPublishedPaused.load() == 1;
    try {
        const bool value = platform::UserDefaults::standard().boolForKey(kTovikPausedKey);
        gPublishedPaused.store(value ? 1 : 0);
        return value;
    } catch (...) {
        return false;
    }
}

// ---- the persistent pause -------------------------------------------------------------------------------

void TovikPrivate::pause() { handlePause(); }

void TovikPrivate::resume() { handleResume(); }

void TovikPrivate::handlePause() {
    try {
        if (!initialized()) return;
        platform::Log::logger()->warn("Pausing Data And Video");
        // Recorded before the pause is stored, so it is still accepted.
        track("Session Paused");
        SessionManager::sharedManager().pause();
    } catch (...) {
    }
}

void TovikPrivate::handleResume() {
    try {
        if (!initialized()) return;
        platform::Log::logger()->warn("Resuming Data And Video");
        SessionManager::sharedManager().resume();
        track("Session Resumed");
    } catch (...) {
    }
}

// ---- service pauses ---------------------------------------------------------------------------------------

void TovikPrivate::pauseService(unsigned service, unsigned scope) {
    auto& self = mainInstance();
    self.pausePair_.store(packPair(service, scope));
    if (service == PauseService::AllDataAndVideo && scope == PauseScope::AllSessions) self.handlePause();
}

void TovikPrivate::resumeService(unsigned service) {
    auto& self = mainInstance();
    std::uint64_t pair = self.pausePair_.load();
    // Cleared only when the service is the one stored (another thread may store a new pair meanwhile).
    while (pairService(pair) == service &&
           !self.pausePair_.compare_exchange_weak(pair, kNoServicePaused)) {
    }
    if (service == PauseService::AllDataAndVideo) self.handleResume();
}

unsigned TovikPrivate::isPausedForService(unsigned service) {
    const std::uint64_t pair = mainInstance().pausePair_.load();
    return pairService(pair) == service ? pairScope(pair) : static_cast<unsigned>(PauseScope::None);
}

// ---- internal properties -------------------------------------------------------------------------------

void TovikPrivate::addSessionInternalPropertiesNow(const nlohmann::json& properties) {
    if (!initialized()) return;
    if (!SessionManager::sharedManager().currentSession()) {
        sendSessionInternalPropertyValues(properties);
        return;
    }
    addInternalPropertyEventNow(properties);
}

void TovikPrivate::sendSessionInternalProperties(const std::map<std::string, std::string>& properties) {
    nlohmann::json values = nlohmann::json::object();
    for (const auto& [key, value] : properties) values[key] = value;
    sendSessionInternalPropertyValues(values);
}

void TovikPrivate::sendSessionInternalPropertyValues(const nlohmann::json& properties) {
    try {
        if (!initialized()) return;
        if (!SessionManager::sharedManager().currentSession()) {
            platform::DispatchQueue::main()->after(kInternalPropertyRetrySeconds, [properties] {
                TovikPrivate::mainInstance().sendSessionInternalPropertyValues(properties);
            });
            return;
        }
        if (properties.is_null()) return;
        // The event is made and stamped on a global queue: reports from different threads may reach the
        // session in another order than they were sent.
        platform::DispatchQueue::global()->async([properties] {
            try {
                addInternalPropertyEventNow(properties);
            } catch (...) {
            }
        });
    } catch (...) {
    }
}

}  // namespace tovik
