/*
 * Turns two width and height pairs into {"w", "h"} dictionaries at construction, and moves those
 * dictionaries to and from the JSON payload and the archive.
 */
#include "core/events/PageSizeEvent.h"

namespace tovik {

PageSizeEvent::PageSizeEvent(std::int64_t availableWidth, std::int64_t availableHeight,
                             std::int64_t windowWidth, std::int64_t windowHeight)
    : availableSize_(nlohmann::json{{"w", availableWidth}, {"h", availableHeight}}),
      windowSize_(nlohmann::json{{"w", windowWidth}, {"h", windowHeight}}) {}

std::optional<nlohmann::json> PageSizeEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    // The names cross over here: a 390 by 844 window with 390 by 2000 content gives "avs" 390 by
    // 844 and "sz" 390 by 2000.
    d["avs"] = require(windowSize_, "avs");
    d["sz"] = require(availableSize_, "sz");
    d["m"] = true;
    d["v"] = 0;
    return d;
}

void PageSizeEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeDictionary(coder, "availableSizeKey", availableSize_);
    // The window size is archived under "screenSizeKey"; decode reads the same key.
    encodeDictionary(coder, "screenSizeKey", windowSize_);
}

std::shared_ptr<platform::Codable> PageSizeEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<PageSizeEvent> event(new PageSizeEvent());
    event->decodeBase(coder);
    event->availableSize_ = decodeDictionary(coder, "availableSizeKey");
    event->windowSize_ = decodeDictionary(coder, "screenSizeKey");
    return event;
}

}  // namespace tovik
