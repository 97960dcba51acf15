// The uncaught-exception handler of crash capture.
#include <cstdlib>

#include "facade/TovikPrivate.h"
#include "TovikSDK/TovikCrashCapture.h"
#include "facade/CrashPathGuard.h"
#include "facade/CrashSignalHandlers.h"
#include "platform/foundation/Exception.h"

namespace tovik {

void UncaughtExceptionHandler(const platform::Exception& exception) {
    TovikPrivate& facade = TovikPrivate::mainInstance();
    if (CrashPathGuard::begin()) {
        try {
            facade.handleCrash(exception);
        } catch (...) {
        }
        CrashPathGuard::finish();
    } else {
        CrashPathGuard::waitForFinish(CrashSignalHandlers::kCrashPathWait);
    }
    // The handler the host had installed still hears of the exception; then the process ends as an
    // uncaught exception ends it. The abort meets the host's own SIGABRT disposition, not ours (the
    // crash is already recorded).
    if (auto previous = facade.previousCrashHandler(); previous && previous != &UncaughtExceptionHandler) {
        try {
            previous(exception);
        } catch (...) {
        }
    }
    CrashSignalHandlers::restorePrevious();
    std::abort();
}

}  // namespace tovik
