#pragma once
// The single door through which captured and reported events enter a session. It passes an event on
// to the session manager while the configuration records events, and drops it otherwise.
#include <cstdint>
#include <functional>
#include <memory>

#include "core/events/AbstractEvent.h"

namespace tovik {

class EventManager {
public:
    static EventManager& sharedManager();

    // Passes the event and the time unchanged to the session manager when the current configuration's
    // behaviorConfig.enabled is YES; drops it otherwise (also before the first configuration).
    void addEvent(const std::shared_ptr<AbstractEvent>& event, std::uint64_t time);

    // Runs `work` and then `completion` (either may be empty) on a new background queue labelled
    // "tovik.eventUploadQueue".
    void uploadEventPacket(std::function<void()> work, std::function<void()> completion);

    EventManager(const EventManager&) = delete;
    EventManager& operator=(const EventManager&) = delete;

private:
    EventManager() = default;
};

}  // namespace tovik
