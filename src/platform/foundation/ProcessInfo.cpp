/*
 * Holds one process-wide low-power flag and posts to the default centre when it changes.
 */
#include "platform/foundation/ProcessInfo.h"

#include "platform/foundation/NotificationCenter.h"

namespace tovik::platform {

ProcessInfo& ProcessInfo::processInfo() {
    static ProcessInfo info;
    return info;
}

void ProcessInfo::setLowPowerModeEnabled(bool enabled) {
    // The atomic swap lets just one of several threads setting the same new value post.
    if (lowPowerMode_.exchange(enabled) == enabled) return;
    NotificationCenter::defaultCenter().post(NSProcessInfoPowerStateDidChangeNotification, this);
}

}  // namespace tovik::platform
