/*
 * Rebuilds a start event from an archive; the base class restores all its fields.
 */
#include "core/events/ViewStartEvent.h"

namespace tovik {

std::shared_ptr<platform::Codable> ViewStartEvent::decode(platform::KeyedUnarchiver& coder) {
    auto event = std::make_shared<ViewStartEvent>();
    event->decodeBase(coder);
    return event;
}

}  // namespace tovik
