/*
 * Gates events on the current configuration and hands upload work to a background queue; both
 * methods swallow exceptions, so a caller gets no sign of a dropped event or unqueued work.
 */
#include "core/EventManager.h"

#include "core/CustomDispatchQueue.h"
#include "core/SessionManager.h"
#include "core/config/BehaviorConfigurationModel.h"
#include "core/config/ConfigurationModel.h"

namespace tovik {

EventManager& EventManager::sharedManager() {
    // Never deleted, so threads still running during static destruction can go on using it.
    static EventManager* instance = new EventManager();
    return *instance;
}

void EventManager::addEvent(const std::shared_ptr<AbstractEvent>& event, std::uint64_t time) {
    try {
        SessionManager& manager = SessionManager::sharedManager();
        auto environment = manager.environment();
        // Read afresh for each event, so a changed configuration applies from the next one.
        std::shared_ptr<ConfigurationModel> configuration =
            environment->currentConfiguration ? environment->currentConfiguration() : nullptr;
        if (configuration && configuration->behaviorConfig && configuration->behaviorConfig->enabled) {
            manager.addEvent(event, time);
        }
    } catch (...) {
        // The event is lost.
    }
}

void EventManager::uploadEventPacket(std::function<void()> work, std::function<void()> completion) {
    try {
        CustomDispatchQueue::dispatchQueueLabel(
            "tovik.eventUploadQueue",
            [work = std::move(work)] {
                // The wrapping lambda is never empty itself, so emptiness is tested here; calling
                // an empty std::function throws.
                if (work) work();
            },
            [completion = std::move(completion)] {
                if (completion) completion();
            });
    } catch (...) {
        // The work is not run.
    }
}

}  // namespace tovik
