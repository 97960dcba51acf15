/*
 * Carries a page view's address and title from construction, or from an archive, to the JSON
 * payload. An absent field is accepted until the payload is built, where require raises for it.
 */
#include "core/events/NativePageViewEvent.h"

namespace tovik {

NativePageViewEvent::NativePageViewEvent(std::uint64_t id, std::string name, std::int64_t time,
                                         std::optional<std::string> url, std::optional<std::string> title)
    : AbstractEvent(id, std::move(name), time), url_(std::move(url)), title_(std::move(title)) {}

std::optional<nlohmann::json> NativePageViewEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    d["url"] = require(url_, "url");
    d["t"] = require(title_, "t");
    return d;
}

void NativePageViewEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    encodeOptionalString(coder, "url", url_);
    encodeOptionalString(coder, "title", title_);
}

// Uses new because make_shared cannot reach the protected default constructor. The keys must match
// encodeWithCoder, which says "title" where the JSON says "t".
std::shared_ptr<platform::Codable> NativePageViewEvent::decode(platform::KeyedUnarchiver& coder) {
    std::shared_ptr<NativePageViewEvent> event(new NativePageViewEvent());
    event->decodeBase(coder);
    event->url_ = decodeOptionalString(coder, "url");
    event->title_ = decodeOptionalString(coder, "title");
    return event;
}

}  // namespace tovik
