/*
 * Restores a session-start event from an archive; it has no fields beyond the base ones.
 */
#include "core/events/SessionStartEvent.h"

namespace tovik {

std::shared_ptr<platform::Codable> SessionStartEvent::decode(platform::KeyedUnarchiver& coder) {
    auto event = std::make_shared<SessionStartEvent>();
    event->decodeBase(coder);
    return event;
}

}  // namespace tovik
