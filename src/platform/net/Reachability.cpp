/*
 * Derives the reported status from two atomics, the monitoring flag and the simulated network.
 * Each operation that can notify reads the status first, stores its change, then lets
 * notifyIfChanged compare the two and call the block.
 */
#include "platform/net/Reachability.h"

namespace tovik::platform {

Reachability& Reachability::shared() {
    static Reachability* reachability = new Reachability();
    return *reachability;
}

void Reachability::startMonitoring() {
    auto before = networkReachabilityStatus();
    monitoring_.store(true);
    notifyIfChanged(before);
}

void Reachability::stopMonitoring() {
    auto before = networkReachabilityStatus();
    monitoring_.store(false);
    notifyIfChanged(before);
}

bool Reachability::isMonitoring() const { return monitoring_.load(); }

ReachabilityStatus Reachability::networkReachabilityStatus() const {
    // A simulated status set while not monitoring is kept but hidden, and shows once monitoring
    // starts.
    return monitoring_.load() ? simulated_.load() : ReachabilityStatus::Unknown;
}

bool Reachability::isReachable() const { return isReachableViaWiFi() || isReachableViaWWAN(); }
bool Reachability::isReachableViaWiFi() const {
    return networkReachabilityStatus() == ReachabilityStatus::ReachableViaWiFi;
}
bool Reachability::isReachableViaWWAN() const {
    return networkReachabilityStatus() == ReachabilityStatus::ReachableViaWWAN;
}

void Reachability::setSimulatedStatus(ReachabilityStatus status) {
    auto before = networkReachabilityStatus();
    simulated_.store(status);
    notifyIfChanged(before);
}

ReachabilityStatus Reachability::simulatedStatus() const { return simulated_.load(); }

void Reachability::setReachabilityStatusChangeBlock(std::function<void(ReachabilityStatus)> block) {
    std::lock_guard lock(mutex_);
    changeBlock_ = std::move(block);
}

void Reachability::reset() {
    // Skips notifyIfChanged, so the block is dropped without hearing of the reset.
    monitoring_.store(false);
    simulated_.store(ReachabilityStatus::ReachableViaWiFi);
    std::lock_guard lock(mutex_);
    changeBlock_ = nullptr;
}

void Reachability::notifyIfChanged(ReachabilityStatus before) {
    auto now = networkReachabilityStatus();
    // Setting NotReachable while not monitoring compares Unknown with Unknown and stays silent; a
    // later start reports NotReachable.
    if (now == before) return;
    std::function<void(ReachabilityStatus)> block;
    {
        std::lock_guard lock(mutex_);
        // Copied so that it runs without the lock; a block that replaces itself would otherwise
        // deadlock on the mutex.
        block = changeBlock_;
    }
    if (block) block(now);
}

}  // namespace tovik::platform
