/*
 * Restores a shake event from an archive, reading just the base fields.
 */
#include "core/events/ShakeEvent.h"

namespace tovik {

std::shared_ptr<platform::Codable> ShakeEvent::decode(platform::KeyedUnarchiver& coder) {
    auto event = std::make_shared<ShakeEvent>();
    event->decodeBase(coder);
    return event;
}

}  // namespace tovik
