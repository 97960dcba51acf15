#pragma once
// Base of every recorded event: a sequence number in its batch, a name, a time in milliseconds and a
// page index, plus the payload of the subclass. Events are shared objects; an event equals only
// itself. The numbers are atomics because the batch stamps them on the appending thread while the
// uploader may re-time and serialise them on its own queue later.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/events/EventType.h"
#include "platform/foundation/KeyedArchive.h"

namespace tovik {

class AbstractEvent : public platform::Codable, public std::enable_shared_from_this<AbstractEvent> {
public:
    // id 0, an empty name and time 0 (the batch stamps the time).
    AbstractEvent();
    AbstractEvent(std::uint64_t id, std::string name, std::int64_t time);
    ~AbstractEvent() override = default;

    AbstractEvent(const AbstractEvent&) = delete;
    AbstractEvent& operator=(const AbstractEvent&) = delete;

    virtual EventType eventType() const { return EventType::Unknown; }

    // The JSON form {"id", "x", "t", "p", "d": {"et", ...}}. Never throws: any failure (including an
    // absent member) gives an empty object. A time above 10,000,000 is rewritten on the event
    // itself to id * 1000 + 1000 before it is written.
    nlohmann::json asJsonDictionary();
    std::vector<std::uint8_t> asJsonData();  // pretty-printed
    std::string asJSONString();
    // What asJsonDictionary() does to the event itself (the time rewrite, and whatever building the
    // payload does besides building it), without building the dictionary when that can be avoided:
    // for a caller that wants the effects and would throw the dictionary away.
    void applySerialisationEffects();

    // -1 when this event's time is smaller, 1 when larger, 0 when equal (signed comparison).
    int compare(const AbstractEvent& other) const;

    std::uint64_t id() const { return id_.load(std::memory_order_relaxed); }
    void setId(std::uint64_t id) { id_.store(id, std::memory_order_relaxed); }
    std::int64_t t() const { return t_.load(std::memory_order_relaxed); }
    void setT(std::int64_t t) { t_.store(t, std::memory_order_relaxed); }
    std::uint64_t p() const { return p_.load(std::memory_order_relaxed); }
    void setP(std::uint64_t p) { p_.store(p, std::memory_order_relaxed); }
    const std::string& x() const { return x_; }

    // Keyed archive: "eventId", "eventName", "eventTime", "eventType", "eventPage".
    std::string archiveClassName() const override { return "AbstractEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    // Registers the decoders of every event class with the keyed unarchiver (once per process).
    static void registerArchiveClasses();

protected:
    // Reads the base keys into this event (name, id, time, page).
    void decodeBase(const platform::KeyedUnarchiver& coder);

    // The "d" member of the subclass, built before the base members (so a failure here leaves the
    // time untouched). nullopt: no "d" member at all (the plain base class).
    virtual std::optional<nlohmann::json> jsonPayload();

    // Whether building the payload does more than build it (reads the device, writes to the log).
    // A subclass whose jsonPayload() has such effects must answer true whenever they would happen,
    // so that applySerialisationEffects() builds the payload for them.
    virtual bool payloadHasEffects() const { return false; }

    // Starts a "d" object holding "et".
    nlohmann::json payloadWithType() const;

    // Raises the platform's exception when a member that the JSON form needs is absent.
    template <class T>
    static const T& require(const std::optional<T>& value, const char* member) {
        if (!value) raiseAbsent(member);
        return *value;
    }
    [[noreturn]] static void raiseAbsent(const char* member);

    // Dictionaries in the archive are kept as their compact JSON text.
    static void encodeDictionary(platform::KeyedArchiver& coder, const std::string& key,
                                 const std::optional<nlohmann::json>& value);
    static std::optional<nlohmann::json> decodeDictionary(const platform::KeyedUnarchiver& coder,
                                                          const std::string& key);
    static void encodeOptionalString(platform::KeyedArchiver& coder, const std::string& key,
                                     const std::optional<std::string>& value);
    static std::optional<std::string> decodeOptionalString(const platform::KeyedUnarchiver& coder,
                                                           const std::string& key);

private:
    std::atomic<std::uint64_t> id_{0};
    std::string x_;
    std::atomic<std::int64_t> t_{0};
    std::atomic<std::uint64_t> p_{0};
};

using AbstractEventPtr = std::shared_ptr<AbstractEvent>;

}  // namespace tovik
