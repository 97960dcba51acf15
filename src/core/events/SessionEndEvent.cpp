/*
 * Rebuilds a session-end event from an archive by reading the base fields alone.
 */
#include "core/events/SessionEndEvent.h"

namespace tovik {

std::shared_ptr<platform::Codable> SessionEndEvent::decode(platform::KeyedUnarchiver& coder) {
    auto event = std::make_shared<SessionEndEvent>();
    event->decodeBase(coder);
    return event;
}

}  // namespace tovik
