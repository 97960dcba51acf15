/*
 * Rebuilds an end event from an archive by restoring the base fields alone.
 */
#include "core/events/ViewEndEvent.h"

namespace tovik {

std::shared_ptr<platform::Codable> ViewEndEvent::decode(platform::KeyedUnarchiver& coder) {
    auto event = std::make_shared<ViewEndEvent>();
    event->decodeBase(coder);
    return event;
}

}  // namespace tovik
