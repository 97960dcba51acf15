/*
 * Rebuilds a long press from an archive by reusing the tap's field reader.
 */
#include "core/events/PressEvent.h"

namespace tovik {

std::shared_ptr<platform::Codable> PressEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<PressEvent> event(new PressEvent());
    event->decodeTapFields(coder);
    return event;
}

}  // namespace tovik
