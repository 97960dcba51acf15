/*
 * Builds, serializes and restores diagnostic events whose content depends on payloadType_. Type 0
 * takes the app version, network type and video quality from a replaceable set of callbacks, type
 * 1 carries the size and length of a video, and type 2 carries a dictionary. Values are captured
 * when the event is constructed, so the JSON and archive methods work from stored fields and never
 * call the callbacks. The callbacks are shared by the whole process and guarded by one mutex.
 */
#include "core/events/SessionInternalPropertyEvent.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/NetworkUtilities.h"
#include "core/SDKConfigManager.h"
#include "core/config/ConfigurationModel.h"
#include "platform/foundation/Bundle.h"

namespace tovik {

namespace {
std::mutex& environmentMutex() {
    static std::mutex mutex;
    return mutex;
}

// Empty without a main bundle or when the entry is not a string; readEnvironment then records
// "Unknown".
std::optional<std::string> bundleShortVersion() {
    auto bundle = platform::Bundle::mainBundle();
    if (!bundle) return std::nullopt;
    auto value = bundle->objectForInfoDictionaryKey("CFBundleShortVersionString");
    if (value && value->is_string()) return value->get<std::string>();
    return std::nullopt;
}

std::string currentNetworkType() { return NetworkUtilities::currentNetworkType(); }

// The replay video quality of the configuration in force (none without one).
std::optional<std::string> configuredVideoQuality() {
    auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
    if (!configuration || !configuration->replayConfig) return std::nullopt;
    return configuration->replayConfig->videoQuality;
}

// Hands out a reference to the shared callbacks, so callers must hold environmentMutex() while
// they use it.
SessionInternalPropertyEvent::Environment& environment() {
    static SessionInternalPropertyEvent::Environment installed{bundleShortVersion, currentNetworkType,
                                                               configuredVideoQuality};
    return installed;
}

// Returns a copy, so the callbacks run after the lock is released. The mutex is not recursive: a
// callback that called setEnvironment under the lock would block itself.
SessionInternalPropertyEvent::Environment currentEnvironment() {
    std::lock_guard<std::mutex> lock(environmentMutex());
    return environment();
}
}  // namespace

// Swaps the three slots under one lock, so a reader gets the old set or the new one and no
// mixture. No slot is left empty, which is why readEnvironment calls them unchecked. Events
// already built keep their values.
void SessionInternalPropertyEvent::setEnvironment(Environment replacement) {
    std::lock_guard<std::mutex> lock(environmentMutex());
    Environment& installed = environment();
    installed.appVersion = replacement.appVersion ? std::move(replacement.appVersion) : bundleShortVersion;
    installed.networkType = replacement.networkType ? std::move(replacement.networkType) : currentNetworkType;
    installed.videoQuality =
        replacement.videoQuality ? std::move(replacement.videoQuality) : configuredVideoQuality;
}

std::string SessionInternalPropertyEvent::qualityLetter(const std::optional<std::string>& qualityName) {
    if (!qualityName) return "M";
    std::string name = *qualityName;
    // Makes the match ignore case, so "High" gives "H". The unsigned char parameter matters
    // because tolower is undefined for negative values.
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (name == "high") return "H";
    if (name == "low") return "L";
    return "M";
}

SessionInternalPropertyEvent::SessionInternalPropertyEvent(std::uint64_t payloadType)
    : AbstractEvent(0, std::string(), 0), payloadType_(payloadType) {
    readEnvironment();
}

SessionInternalPropertyEvent::SessionInternalPropertyEvent(std::uint64_t payloadType,
                                                           std::optional<nlohmann::json> payload)
    : AbstractEvent(0, std::string(), 0), payloadType_(payloadType) {
    // A JSON null counts as absent. The environment is not read here, so the version, network and
    // quality fields stay empty.
    if (payloadType == static_cast<std::uint64_t>(SessionInternalPropertyPayloadType::AdditionalSessionInformation) &&
        payload && !payload->is_null()) {
        additionalSessionInfo_ = std::move(payload);
    }
}

std::shared_ptr<SessionInternalPropertyEvent> SessionInternalPropertyEvent::withMp4Size(std::uint64_t mp4Size,
                                                                                        std::int64_t mp4Lenght) {
    auto event = std::make_shared<SessionInternalPropertyEvent>(
        static_cast<std::uint64_t>(SessionInternalPropertyPayloadType::VideoFile));
    event->mp4Size_ = mp4Size;
    event->mp4Lenght_ = mp4Lenght;
    return event;
}

void SessionInternalPropertyEvent::readEnvironment() {
    try {
        const Environment env = currentEnvironment();
        // The order sets what survives a throw: if the network callback fails, the version is kept
        // while network type and quality stay empty.
        appVersion_ = env.appVersion().value_or("Unknown");
        if (payloadType_ == static_cast<std::uint64_t>(SessionInternalPropertyPayloadType::SessionInformation)) {
            networkType_ = env.networkType();
            mp4Quality_ = qualityLetter(env.videoQuality());
        }
    } catch (...) {
        // Keeps what was filled so far.
    }
}

std::optional<nlohmann::json> SessionInternalPropertyEvent::jsonPayload() {
    nlohmann::json d = payloadWithType();
    switch (payloadType_) {
        case 0:
            d["payload"] = nlohmann::json{{"Network", require(networkType_, "Network")},
                                          {"App Version", require(appVersion_, "App Version")},
                                          {"Mp4 Quality", mp4Quality_.value_or("M")}};
            break;
        case 1: {
            // Both numbers go out as decimal text, 1048576 as "1048576". A 64-bit value needs at
            // most 20 characters plus the terminator, so 32 is enough.
            char size[32], length[32];
            std::snprintf(size, sizeof size, "%llu", static_cast<unsigned long long>(mp4Size_));
            std::snprintf(length, sizeof length, "%lld", static_cast<long long>(mp4Lenght_));
            d["payload"] = nlohmann::json{{"mp4_size", size}, {"mp4_len", length}};
            break;
        }
        case 2:
            d["payload"] = additionalSessionInfo_.value_or(nlohmann::json::object());
            break;
        default:
            d["payload"] = nlohmann::json::object();
            break;
    }
    return d;
}

void SessionInternalPropertyEvent::encodeWithCoder(platform::KeyedArchiver& coder) const {
    AbstractEvent::encodeWithCoder(coder);
    // The base fields are written outside the try, so their failures reach the caller, while a
    // failure below leaves a shorter archive.
    try {
        coder.encodeInt64("payloadType", static_cast<std::int32_t>(payloadType_));
        switch (payloadType_) {
            case 0:
                encodeOptionalString(coder, "networkType", networkType_);
                encodeOptionalString(coder, "appVersion", appVersion_);
                encodeOptionalString(coder, "mp4Quality", mp4Quality_);
                break;
            case 1:
                coder.encodeInt64("mp4Size", static_cast<std::int64_t>(mp4Size_));
                coder.encodeInt64("mp4Lenght", mp4Lenght_);
                break;
            case 2:
                encodeDictionary(coder, "additionalSessionInfo", additionalSessionInfo_);
                break;
            default:
                break;
        }
    } catch (...) {
        // The remaining keys are left out.
    }
}

std::shared_ptr<platform::Codable> SessionInternalPropertyEvent::decode(platform::KeyedUnarchiver& coder) {
    // The default constructor skips readEnvironment, so a restored event keeps the version and
    // network it was recorded with.
    std::shared_ptr<SessionInternalPropertyEvent> event(new SessionInternalPropertyEvent());
    event->decodeBase(coder);
    try {
        // Must be read before the rest, because it selects which keys are looked up.
        event->payloadType_ =
            static_cast<std::uint64_t>(static_cast<std::int32_t>(coder.decodeInt64("payloadType")));
        switch (event->payloadType_) {
            case 0:
                event->networkType_ = decodeOptionalString(coder, "networkType");
                event->appVersion_ = decodeOptionalString(coder, "appVersion");
                event->mp4Quality_ = decodeOptionalString(coder, "mp4Quality");
                break;
            case 1:
                // Undoes the signed cast in encodeWithCoder; sizes above the signed range wrap
                // there and wrap back here.
                event->mp4Size_ = static_cast<std::uint64_t>(coder.decodeInt64("mp4Size"));
                event->mp4Lenght_ = coder.decodeInt64("mp4Lenght");
                break;
            case 2:
                event->additionalSessionInfo_ = decodeDictionary(coder, "additionalSessionInfo");
                break;
            default:
                break;
        }
    } catch (...) {
        // The remaining fields stay empty.
    }
    return event;
}

}  // namespace tovik
