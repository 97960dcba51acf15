#include "core/config/ConfigurationModel.h"

#include <algorithm>
#include <limits>
#include <mutex>
#include <random>

#include "core/config/VersionComparison.h"
#include "core/support/DeviceFacts.h"
#include "platform/logging/Log.h"
#include "recording/StorageWatchDog.h"

namespace tovik {

namespace {

// The system version text of the running device.
std::string currentSystemVersion() { return DeviceFacts::current().systemVersion.value_or(""); }

// The engine is seeded once and shared by all callers, and drawing a number changes its state,
// hence the lock. The bound must not be 0, as bound - 1 would wrap to 4294967295; samplingDecision
// calls a generator only with 2 or more.
std::uint32_t platformUniform(std::uint32_t bound) {
    static std::mutex mutex;
    static std::mt19937 engine{std::random_device{}()};
    std::lock_guard<std::mutex> lock(mutex);
    return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(engine);
}

}  // namespace

// A document can map and still fail here: the addresses are optional keys, so their absence is
// noticed only by these checks.
bool ConfigurationModel::isValidConfiguration() const {
    auto fail = [](const char* message) {
        platform::Log::logger()->error("{}", message);
        return false;
    };
    const BaseConfigurationModel* base = baseConfig.get();
    const ReplayConfigurationModel* replay = replayConfig.get();
    const BehaviorConfigurationModel* behavior = behaviorConfig.get();
    // A missing section reads as absent strings and zero numbers.
    if (!base || !base->eventTrackingUri) return fail("Invalid Configuration : event tracking uri is nil");
    // From here on base is known to be non-null, because the check above returns otherwise; the
    // replay checks further down rely on their first one in the same way.
    if (!base->identifyUri) return fail("Invalid Configuration : identify uri is nil");
    if (!base->replayUploadUri) return fail("Invalid Configuration : replay upload uri is nil");
    // An absent number stays 0 and passes; only the "not found" value is refused.
    if (base->minVersion == kNSNotFound) return fail("Invalid Configuration : min version is nsnotfound");
    if (base->sampling == kNSNotFound) return fail("Invalid Configuration : sampling is nsnotfound");
    if (base->maxVersion == kNSNotFound) return fail("Invalid Configuration : max version is nsnotfound");
    if (base->samplingMax == kNSNotFound) return fail("Invalid Configuration : sampling max is nsnotfound");
    if (base->maxBackgroundTime == kNSNotFound)
        return fail("Invalid Configuration : max background idle time is nsnotfound");
    if (!appid) return fail("Invalid Configuration : app id is nil");
    if (*appid == "") return fail("Invalid Configuration : app id is empty");
    if (!token) return fail("Invalid Configuration : token is nil");
    if (*token == "") return fail("Invalid Configuration : token id is empty");
    if (!replay || !replay->videoQuality) return fail("Invalid Configuration : video quality is nil");
    if (!replay->replayUploadConfig) return fail("Invalid Configuration : replay upload config is nil");
    if (replay->storageMax == kNSNotFound) return fail("Invalid Configuration : storage max is not found");
    if (!replay->videoQualityParams) return fail("Invalid Configuration : video quality params is nil");
    // Unlike the other two sections, a null behavior section passes. A mapped document has one, as
    // the schema requires it.
    if (behavior && behavior->eventBufferLimit == kNSNotFound)
        return fail("Invalid Configuration : eventBufferLimit is nsnotfound");
    if (behavior && behavior->eventUploadInterval == kNSNotFound)
        return fail("Invalid Configuration : eventUploadInterval is not found");
    return true;
}

// With sampling 30 and samplingMax 100 the roll is 0 to 99, and the 30 values 0 to 29 record,
// which is 30 percent.
bool ConfigurationModel::samplingDecision(std::int64_t sampling, std::int64_t samplingMax,
                                          const UniformGenerator& uniform) {
    constexpr std::int64_t kMaxBound = std::numeric_limits<std::uint32_t>::max();
    // A samplingMax of 0 gives bound 0 and roll 0, so a sampling of 1 or more then records every
    // time.
    const std::int64_t bound = std::clamp<std::int64_t>(samplingMax, 0, kMaxBound);
    std::uint32_t roll = 0;
    // The cap covers an injected generator that answers too high: at 100 of 100, a roll of 100
    // would refuse a device that must record, while 99 lets it through.
    if (bound > 1) roll = std::min<std::uint32_t>(uniform(static_cast<std::uint32_t>(bound)),
                                                  static_cast<std::uint32_t>(bound - 1));
    // A negative share taken as unsigned would be huge and record everybody: it records nobody.
    if (sampling <= 0) return false;
    // Sampling is positive here, so the cast keeps its value, and comparing in 64 bits avoids
    // cutting off large numbers.
    return static_cast<std::uint64_t>(sampling) > roll;
}

void ConfigurationModel::setSampling() { setSampling(platformUniform); }

// Each call rolls again and replaces the earlier decision. Without a base section both numbers are
// 0, which turns sampling off.
void ConfigurationModel::setSampling(const UniformGenerator& uniform) {
    const std::int64_t sampling = baseConfig ? baseConfig->sampling : 0;
    const std::int64_t samplingMax = baseConfig ? baseConfig->samplingMax : 0;
    samplingEnabled_.store(samplingDecision(sampling, samplingMax, uniform));
}

std::optional<std::string> ConfigurationModel::minIosVersionAllowedConfig() const {
    return baseConfig ? baseConfig->platformVersionMin : std::nullopt;
}

std::optional<std::string> ConfigurationModel::maxIosVersionAllowedConfig() const {
    return baseConfig ? baseConfig->platformVersionMax : std::nullopt;
}

std::optional<std::vector<std::string>> ConfigurationModel::platformVersionBlacklist() const {
    return baseConfig ? baseConfig->platformVersionBlacklist : std::nullopt;
}

// No minimum means no limit. A comparison result of 0 passes, so the bound itself is allowed;
// checkMaxVersion mirrors this.
bool ConfigurationModel::checkMinVersion(const std::string& version) const {
    auto min = minIosVersionAllowedConfig();
    return !min || compareVersionTexts(*min, version) <= 0;
}

bool ConfigurationModel::checkMaxVersion(const std::string& version) const {
    auto max = maxIosVersionAllowedConfig();
    return !max || compareVersionTexts(*max, version) >= 0;
}

bool ConfigurationModel::isEnabledForCurrentIosVersion() {
    return isEnabledForIosVersion(currentSystemVersion());
}

bool ConfigurationModel::isEnabledForIosVersion(const std::string& v) {
    // Leaving here skips the warning below, so its single use is kept for a real version refusal.
    if (!samplingEnabled() || !baseConfig || !baseConfig->enabled) return false;
    auto blacklist = platformVersionBlacklist();
    // The match is on the exact text: an entry "15.0" does not block "15.0.1".
    const bool blacklisted = blacklist && std::find(blacklist->begin(), blacklist->end(), v) != blacklist->end();
    if (!blacklisted && checkMinVersion(v) && checkMaxVersion(v)) return true;
    // exchange returns the previous value, so among racing threads just one logs, once per
    // document, whatever version is asked about later.
    if (!didShowPlatformVersionMessage_.exchange(true)) {
        if (blacklisted) {
            platform::Log::logger()->warn("Tovik is disabled for iOS version {}", v);
        } else {
            platform::Log::logger()->warn("Tovik is not available for iOS version {}.", v);
        }
    }
    return false;
}

// The version gate repeats the first tests; making them here avoids reading the system version
// when the answer is already no.
bool ConfigurationModel::isBaseConfigurationEnabled() {
    return samplingEnabled() && baseConfig && baseConfig->enabled && isEnabledForCurrentIosVersion();
}

bool ConfigurationModel::canStartUBA() {
    // The order matters for the log: a forced stop returns before isValidConfiguration, which
    // writes an error each time it fails.
    return !forceStopUBA() && !StorageWatchDog::captureStoppedForStorage() && isValidConfiguration() &&
           isBaseConfigurationEnabled();
}

const ModelSchema<ConfigurationModel>& ConfigurationModel::schema() {
    using M = ConfigurationModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        // The sampling decision has no key here, so a document cannot set it, whereas forceStopUBA
        // can arrive as true.
        schema.property("appid", &M::appid, S::Required)
            .property("token", &M::token, S::Required)
            .property("baseConfig", &M::baseConfig, S::Required)
            .property("replayConfig", &M::replayConfig, S::Required)
            .property("behaviorConfig", &M::behaviorConfig, S::Required)
            .property("feedbackConfig", &M::feedbackConfig, S::Optional)
            .property("forceStopUBA", &M::forceStopUBA_, S::Optional);
        return schema;
    }();
    return s;
}

bool ConfigurationModel::propertyIsOptional(const std::string& propertyName) {
    return schema().propertyIsOptional(propertyName);
}

std::shared_ptr<ConfigurationModel> ConfigurationModel::initWithDictionary(const nlohmann::json& json,
                                                                           ModelMappingError* error) {
    return ModelMapper::map<ConfigurationModel>(json, error);
}

}  // namespace tovik
