#pragma once
#include <functional>
#include <mutex>

#include "core/events/AbstractEvent.h"

namespace tovik {

// What a session-internal property carries.
enum class SessionInternalPropertyPayloadType : std::uint64_t {
    SessionInformation = 0,            // network, app version, video quality
    VideoFile = 1,                     // size and length of a finished segment
    AdditionalSessionInformation = 2,  // a status dictionary of the library
};

// Diagnostics that travel with the session's events.
class SessionInternalPropertyEvent : public AbstractEvent {
public:
    // id 0, an empty name, time 0. Type 0 also reads the network type and the configured quality.
    explicit SessionInternalPropertyEvent(std::uint64_t payloadType);
    // The dictionary is kept only for type 2.
    SessionInternalPropertyEvent(std::uint64_t payloadType, std::optional<nlohmann::json> payload);
    // Type 1: a finished segment's size in bytes and its length in whole seconds.
    static std::shared_ptr<SessionInternalPropertyEvent> withMp4Size(std::uint64_t mp4Size, std::int64_t mp4Lenght);

    EventType eventType() const override { return EventType::SessionInternalProperty; }
    std::string archiveClassName() const override { return "SessionInternalPropertyEvent"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);

    std::uint64_t payloadType() const { return payloadType_; }
    std::uint64_t mp4Size() const { return mp4Size_; }
    std::int64_t mp4Lenght() const { return mp4Lenght_; }
    const std::optional<std::string>& networkType() const { return networkType_; }
    const std::optional<std::string>& appVersion() const { return appVersion_; }
    const std::optional<std::string>& mp4Quality() const { return mp4Quality_; }
    const std::optional<nlohmann::json>& additionalSessionInfo() const { return additionalSessionInfo_; }

    // The quality letter for a configured quality name: "high" H, "medium" M, "low" L, else M.
    static std::string qualityLetter(const std::optional<std::string>& qualityName);

    // What the session-information payload reads of its surroundings: by default the main bundle,
    // the current network type and the configuration in force; tests may replace each (an empty slot
    // restores its default).
    struct Environment {
        std::function<std::optional<std::string>()> appVersion;   // "CFBundleShortVersionString"
        std::function<std::string()> networkType;                 // "wifi", "4g", "3g", "2g"
        std::function<std::optional<std::string>()> videoQuality; // the configuration's quality name
    };
    static void setEnvironment(Environment environment);

protected:
    SessionInternalPropertyEvent() = default;
    std::optional<nlohmann::json> jsonPayload() override;

private:
    void readEnvironment();

    std::uint64_t payloadType_ = 0;
    std::uint64_t mp4Size_ = 0;
    std::int64_t mp4Lenght_ = 0;
    std::optional<std::string> networkType_;
    std::optional<std::string> appVersion_;
    std::optional<std::string> mp4Quality_;
    std::optional<nlohmann::json> additionalSessionInfo_;
};

}  // namespace tovik
