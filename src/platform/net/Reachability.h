#pragma once
// The HTTP client's shared reachability monitor. The status it reports stays Unknown (not
// reachable) until startMonitoring() is called, as on the platform; after that it reports the
// simulated network, which tests and the demo set (default: Wi-Fi). Thread-safe.
#include "TovikSDK/TovikExport.h"
#include <atomic>
#include <functional>
#include <mutex>

namespace tovik::platform {

enum class ReachabilityStatus { Unknown = -1, NotReachable = 0, ReachableViaWWAN = 1, ReachableViaWiFi = 2 };

class TOVIK_EXPORT Reachability {
public:
    static Reachability& shared();

    void startMonitoring();
    void stopMonitoring();
    bool isMonitoring() const;

    ReachabilityStatus networkReachabilityStatus() const;
    bool isReachable() const;
    bool isReachableViaWiFi() const;
    bool isReachableViaWWAN() const;

    // The simulated network (reported while monitoring).
    void setSimulatedStatus(ReachabilityStatus status);
    ReachabilityStatus simulatedStatus() const;

    // Called (on the thread that changed it) when the reported status changes.
    void setReachabilityStatusChangeBlock(std::function<void(ReachabilityStatus)> block);

    // Back to the launch state: not monitoring, simulated Wi-Fi, no change block.
    void reset();

private:
    Reachability() = default;
    void notifyIfChanged(ReachabilityStatus before);
    std::atomic<bool> monitoring_{false};
    std::atomic<ReachabilityStatus> simulated_{ReachabilityStatus::ReachableViaWiFi};
    mutable std::mutex mutex_;
    std::function<void(ReachabilityStatus)> changeBlock_;
};

}  // namespace tovik::platform
