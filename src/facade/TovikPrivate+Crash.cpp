// Crash capture of the facade: installing and removing the handlers, and the crash path itself.
#include "facade/TovikPrivate.h"

#include "TovikSDK/TovikCrashCapture.h"
#include "core/SessionManager.h"
#include "core/support/CrashSafeMutex.h"
#include "facade/CrashSignalHandlers.h"
#include "platform/foundation/Exception.h"

namespace tovik {

void TovikPrivate::installUncaughtExceptionHandler() {
    const platform::UncaughtExceptionHandler current = platform::getUncaughtExceptionHandler();
    // Installing again (a later initialize) must not keep the library's own handler as the previous one.
    if (current != &UncaughtExceptionHandler) previousCrashHandler_.store(current);
    platform::setUncaughtExceptionHandler(&UncaughtExceptionHandler);
}

void TovikPrivate::installSignalHandlers() { CrashSignalHandlers::install(); }

void TovikPrivate::restorePreviousCrashHandlers() {
    if (platform::getUncaughtExceptionHandler() == &UncaughtExceptionHandler) {
        platform::setUncaughtExceptionHandler(previousCrashHandler_.load());
    }
    CrashSignalHandlers::restorePrevious();
}

void TovikPrivate::handleCrash(const platform::Exception& exception) {
    CrashDescription crash;
    try {
        crash.name = exception.name();
        if (!exception.reason().empty()) crash.reason = exception.reason();
        crash.callStackSymbols = exception.callStackSymbols();
        for (const auto& [key, value] : exception.userInfo()) crash.userInfo[key] = value;
    } catch (...) {
    }
    handleCrash(crash);
}

void TovikPrivate::handleCrash(const CrashDescription& crash) {
    if (!initialized()) return;
    // No lock held elsewhere (possibly by the crashed thread) is waited for without bound.
    CrashSafeMutex::BoundedWaitScope bounded;
    try {
        didCallStartSession_.store(false);
        nlohmann::json properties = nlohmann::json::object();
        if (crash.reason) properties["Reason"] = *crash.reason;
        if (!crash.callStackSymbols.empty()) properties["Stack"] = crash.callStackSymbols;
        // With a current session the event is in the session before the archive is written.
        track("App Crash", properties);
        auto& sessions = SessionManager::sharedManager();
        sessions.currentSessionDidCrash();
        sessions.endSessionWithPersist(true);
    } catch (...) {
        // The rest of the crash path is abandoned.
    }
}

}  // namespace tovik
