// Pause, service pauses and internal properties of the facade.
#include "TovikSDK/Tovik.h"
#include "TovikSDK/TovikConstants.h"
#include "platform/foundation/UserDefaults.h"

namespace tovik {

// A setting whose reading raises counts as not paused.
bool Tovik::paused() const {
    try {
        return platform::UserDefaults::standard().boolForKey(kTovikPausedKey);
    } catch (...) {
        return false;
    }
}

void Tovik::sendSessionInternalProperties(const std::map<std::string, std::string>& properties) {
    // Filled in by the internal-properties road.
}

}  // namespace tovik
