/*
 * Records a scroll view's content size, screen size and offset as whole numbers. The constructor
 * does the conversion and the fallbacks, so the JSON and archive methods just pass on the two
 * finished dictionaries.
 */
#include "core/events/ResizeEvent.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tovik {

namespace {
// Truncates toward zero. Not-a-number and values beyond the 64-bit range (which a plain cast would
// turn into undefined behaviour) give 0 and the range's ends.
std::int64_t truncated(double value) {
    // Has to come first: comparisons with not-a-number are false, so it would slip past both range
    // checks into the cast.
    if (std::isnan(value)) return 0;
    // The limit sits slightly below 2^63 (about 9.223e18), so whatever passes fits the cast.
    if (value >= 9.2e18) return std::numeric_limits<std::int64_t>::max();
    if (value <= -9.2e18) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}
}  // namespace

ResizeEvent::ResizeEvent(platform::Size realViewSize, platform::Size screenSize, platform::Point position) {
    const std::int64_t rw = truncated(realViewSize.width), rh = truncated(realViewSize.height);
    const std::int64_t sw = truncated(screenSize.width), sh = truncated(screenSize.height);
    const std::int64_t px = truncated(position.x), py = truncated(position.y);
    // A size that is not positive is replaced by its counterpart: real width 0 with screen width
    // 390 gives "w" 390 and "cw" 390. Truncation has already happened, so 0.6 counts as 0.
    sizeData_ = nlohmann::json{{"w", rw > 0 ? rw : sw},
                               {"h", rh > 0 ? rh : sh},
                               {"cw", sw > 0 ? sw : rw},
                               {"ch", sh > 0 ? sh : rh}};
    position_ = nlohmann::json{{"x", std::max<std::int64_t>(0, px)}, {"y", std::max<std::int64_t>(0, py)}};
}

std::optional<nlohmann::json> ResizeEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    d["zi"] = require(sizeData_, "zi");
    d["ps"] = require(position_, "ps");
    return d;
}

void ResizeEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeDictionary(coder, "sizeDataKey", sizeData_);
    encodeDictionary(coder, "positionKey", position_);
}

std::shared_ptr<platform::Codable> ResizeEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<ResizeEvent> event(new ResizeEvent());
    event->decodeBase(coder);
    event->sizeData_ = decodeDictionary(coder, "sizeDataKey");
    event->position_ = decodeDictionary(coder, "positionKey");
    return event;
}

}  // namespace tovik
