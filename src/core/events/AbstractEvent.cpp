/*
 * Holds the common part of an event (id, name, time, page) and turns it into JSON or into a keyed
 * archive and back. The JSON path runs from jsonPayload() through asJsonDictionary() to text and
 * then bytes; it may rewrite the event's time on the way, so serialising is not a pure read. The
 * archive path stores the fields under fixed keys, with helpers for optional values that leave out
 * absent ones. registerArchiveClasses() links archived class names to their decode functions.
 */
#include "core/events/AbstractEvent.h"

#include <mutex>

#include "core/events/CustomEvent.h"
#include "core/events/DeviceInformationEvent.h"
#include "core/events/DeviceOrientationEvent.h"
#include "core/events/IdentityEvent.h"
#include "core/events/NativePageViewEvent.h"
#include "core/events/PageSizeEvent.h"
#include "core/events/PinchEvent.h"
#include "core/events/PressEvent.h"
#include "core/events/ResizeEvent.h"
#include "core/events/ScrollOffsetEvent.h"
#include "core/events/SessionEndEvent.h"
#include "core/events/SessionInternalPropertyEvent.h"
#include "core/events/SessionPropertyEvent.h"
#include "core/events/SessionStartEvent.h"
#include "core/events/ShakeEvent.h"
#include "core/events/SwipeEvent.h"
#include "core/events/TapEvent.h"
#include "core/events/UserPropertyEvent.h"
#include "core/events/ViewEndEvent.h"
#include "core/events/ViewStartEvent.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/JSONSerialization.h"

namespace tovik {

namespace {
// Above this a time cannot be relative to its batch any more; it is replaced by one derived from the
// event's sequence number.
constexpr std::int64_t kLargestRelativeTime = 10'000'000;
}  // namespace

AbstractEvent::AbstractEvent() : AbstractEvent(0, std::string(), 0) {}

AbstractEvent::AbstractEvent(std::uint64_t id, std::string name, std::int64_t time)
    : id_(id), x_(std::move(name)), t_(time), p_(0) {}

// The base event has no payload, so its JSON has no "d" key.
std::optional<nlohmann::json> AbstractEvent::jsonPayload() { return std::nullopt; }

// Gives an object holding just the type number, to which further payload keys can be added.
nlohmann::json AbstractEvent::payloadWithType() const {
    nlohmann::json d = nlohmann::json::object();
    d["et"] = static_cast<std::int64_t>(eventType());
    return d;
}

// The member's name goes into the message, so the report shows which value was absent.
void AbstractEvent::raiseAbsent(const char* member) {
    platform::Exception::raise(platform::kInvalidArgumentException,
                               std::string("absent value for member ") + member);
}

// Any exception thrown on the way gives an empty object instead of a partly filled one. A time
// already replaced stays replaced even then.
nlohmann::json AbstractEvent::asJsonDictionary() {
    try {
        // The payload is built before the time is checked, so it sees the original time, and if it
        // throws the time is left untouched.
        std::optional<nlohmann::json> d = jsonPayload();
        // With id 4, a time of 10000001 becomes 5000, while 10000000 is kept. The new value
        // depends on the id alone, so serialising again gives the same time.
        if (t() > kLargestRelativeTime) setT(static_cast<std::int64_t>(id() * 1000 + 1000));
        nlohmann::json out = nlohmann::json::object();
        out["id"] = id();
        out["x"] = x_;
        // For example, -1 is written as 18446744073709551615.
        out["t"] = static_cast<std::uint64_t>(t());  // a negative time keeps its 64 bits
        out["p"] = p();
        if (d) out["d"] = std::move(*d);
        return out;
    } catch (...) {
        return nlohmann::json::object();
    }
}

// Brings the event to the state that serialising would leave it in, for callers that do not need
// the JSON. The dictionary is built for its side effects and dropped.
void AbstractEvent::applySerialisationEffects() {
    // At or below the limit the time stays as it is, so only the payload's own effects can remain.
    if (t() > kLargestRelativeTime || payloadHasEffects()) (void)asJsonDictionary();
}

std::vector<std::uint8_t> AbstractEvent::asJsonData() {
    std::string text = asJSONString();
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Indents by two spaces and keeps non-ASCII characters unescaped. Invalid UTF-8 is replaced rather
// than thrown on, so one bad byte in a name does not cost the whole event.
std::string AbstractEvent::asJSONString() {
    try {
        return asJsonDictionary().dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    } catch (...) {
        return "{}";
    }
}

// Orders by time alone: two events with different ids and the same time compare as 0. Comparing
// instead of subtracting avoids overflow for times far apart.
int AbstractEvent::compare(const AbstractEvent& other) const {
    const std::int64_t a = t(), b = other.t();
    return a < b ? -1 : (a > b ? 1 : 0);
}

// The unsigned id and page are stored as signed 64-bit numbers; decodeBase() casts them back,
// which restores the same value even above the signed range.
void AbstractEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    coder.encodeInt64("eventId", static_cast<std::int64_t>(id()));
    coder.encodeString("eventName", x_);
    coder.encodeInt64("eventTime", t());
    coder.encodeInt64("eventType", static_cast<std::int64_t>(eventType()));
    coder.encodeInt64("eventPage", static_cast<std::int64_t>(p()));
}

// The keys must stay equal to those in encodeWithCoder(). The stored "eventType" is not read here.
void AbstractEvent::decodeBase(const platform::KeyedUnarchiver& coder) {
    setId(static_cast<std::uint64_t>(coder.decodeInt64("eventId")));
    x_ = coder.decodeString("eventName");
    setT(coder.decodeInt64("eventTime"));
    setP(static_cast<std::uint64_t>(coder.decodeInt64("eventPage")));
}

std::shared_ptr<platform::Codable> AbstractEvent::decode(platform::KeyedUnarchiver& coder) {
    auto event = std::make_shared<AbstractEvent>();
    event->decodeBase(coder);
    return event;
}

// An absent value writes no key at all, which decodeDictionary() gives back as absent. The text is
// compact, without indentation.
void AbstractEvent::encodeDictionary(platform::KeyedArchiver& coder, const std::string& key,
                                     const std::optional<nlohmann::json>& value) {
    if (value) coder.encodeJson(key, value->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

std::optional<nlohmann::json> AbstractEvent::decodeDictionary(const platform::KeyedUnarchiver& coder,
                                                              const std::string& key) {
    std::optional<std::string> text = coder.decodeJson(key);
    if (!text) return std::nullopt;
    auto value = platform::JSONSerialization::JSONObjectWithData(*text);
    // Text that does not parse and a stored JSON null both come back as absent, so a null value
    // does not survive the round trip as a value.
    if (!value || value->is_null()) return std::nullopt;
    return value;
}

void AbstractEvent::encodeOptionalString(platform::KeyedArchiver& coder, const std::string& key,
                                         const std::optional<std::string>& value) {
    if (value) coder.encodeString(key, *value);
}

// The key is tested first so that a text that was never written comes back as absent and not as an
// empty one.
std::optional<std::string> AbstractEvent::decodeOptionalString(const platform::KeyedUnarchiver& coder,
                                                               const std::string& key) {
    if (!coder.containsKey(key)) return std::nullopt;
    return coder.decodeOptionalString(key);
}

// May be called repeatedly and from several threads: the first call registers, and calls arriving
// meanwhile wait until it is done. The texts are the names used for lookup, so renaming a C++
// class must not change its text here if existing archives are to be read.
void AbstractEvent::registerArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        using platform::KeyedUnarchiver;
        KeyedUnarchiver::registerClass("AbstractEvent", &AbstractEvent::decode);
        KeyedUnarchiver::registerClass("PageSizeEvent", &PageSizeEvent::decode);
        KeyedUnarchiver::registerClass("ScrollOffsetEvent", &ScrollOffsetEvent::decode);
        KeyedUnarchiver::registerClass("NativePageViewEvent", &NativePageViewEvent::decode);
        KeyedUnarchiver::registerClass("ResizeEvent", &ResizeEvent::decode);
        KeyedUnarchiver::registerClass("CustomEvent", &CustomEvent::decode);
        KeyedUnarchiver::registerClass("TapEvent", &TapEvent::decode);
        KeyedUnarchiver::registerClass("PressEvent", &PressEvent::decode);
        KeyedUnarchiver::registerClass("SwipeEvent", &SwipeEvent::decode);
        KeyedUnarchiver::registerClass("PinchEvent", &PinchEvent::decode);
        KeyedUnarchiver::registerClass("UserPropertyEvent", &UserPropertyEvent::decode);
        KeyedUnarchiver::registerClass("SessionPropertyEvent", &SessionPropertyEvent::decode);
        KeyedUnarchiver::registerClass("IdentityEvent", &IdentityEvent::decode);
        KeyedUnarchiver::registerClass("SessionStartEvent", &SessionStartEvent::decode);
        KeyedUnarchiver::registerClass("SessionEndEvent", &SessionEndEvent::decode);
        KeyedUnarchiver::registerClass("ViewStartEvent", &ViewStartEvent::decode);
        KeyedUnarchiver::registerClass("ViewEndEvent", &ViewEndEvent::decode);
        KeyedUnarchiver::registerClass("DeviceInformationEvent", &DeviceInformationEvent::decode);
        KeyedUnarchiver::registerClass("DeviceOrientationEvent", &DeviceOrientationEvent::decode);
        KeyedUnarchiver::registerClass("ShakeEvent", &ShakeEvent::decode);
        KeyedUnarchiver::registerClass("SessionInternalPropertyEvent", &SessionInternalPropertyEvent::decode);
    });
}

}  // namespace tovik
