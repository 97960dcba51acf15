#pragma once
// The configuration document: the root model of the configuration service's answer, and the gates
// computed from it (validity, sampling, OS-version gate, canStartUBA).
//
// A document is shared by every thread that reads the current configuration: after mapping it is
// never changed, except its three flags (sampling decision, forced stop, once-only OS-version
// warning), which are atomic.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/BaseConfigurationModel.h"
#include "core/config/BehaviorConfigurationModel.h"
#include "core/config/FeedbackConfigurationModel.h"
#include "core/config/ModelMapper.h"
#include "core/config/ReplayConfigurationModel.h"

namespace tovik {

// The largest signed 64-bit integer: the "not found" value that validity refuses.
inline constexpr std::int64_t kNSNotFound = 9223372036854775807LL;

class ConfigurationModel {
public:
    std::optional<std::string> appid;
    std::optional<std::string> token;
    std::shared_ptr<BaseConfigurationModel> baseConfig;
    std::shared_ptr<ReplayConfigurationModel> replayConfig;
    std::shared_ptr<BehaviorConfigurationModel> behaviorConfig;
    std::shared_ptr<FeedbackConfigurationModel> feedbackConfig;

    // Checks in a fixed order; the first failing one logs its message at error level.
    bool isValidConfiguration() const;

    // Rolls the sampling decision with the platform's uniform generator.
    void setSampling();
    // A uniform integer in [0, bound) for bound >= 2.
    using UniformGenerator = std::function<std::uint32_t(std::uint32_t bound)>;
    void setSampling(const UniformGenerator& uniform);
    // The decision itself. `samplingMax` is the roll's range, taken as an unsigned 32-bit bound:
    // 1 or less (negative included) rolls 0, more than 4294967295 is clamped to it. A `sampling` of
    // 0 or less never records; otherwise it records when it is greater than the roll.
    static bool samplingDecision(std::int64_t sampling, std::int64_t samplingMax, const UniformGenerator& uniform);
    bool samplingEnabled() const { return samplingEnabled_.load(); }

    // The OS-version gate for the running device (includes sampling and baseConfig.enabled).
    bool isEnabledForCurrentIosVersion();
    // The same gate for a given system version text.
    bool isEnabledForIosVersion(const std::string& systemVersion);
    bool checkMinVersion(const std::string& version) const;
    bool checkMaxVersion(const std::string& version) const;
    std::optional<std::string> minIosVersionAllowedConfig() const;
    std::optional<std::string> maxIosVersionAllowedConfig() const;
    std::optional<std::vector<std::string>> platformVersionBlacklist() const;

    bool isBaseConfigurationEnabled();
    // The capture gate: not force-stopped (by the document, or by the storage watchdog's own stop),
    // valid, base configuration enabled (in that order).
    bool canStartUBA();

    bool forceStopUBA() const { return forceStopUBA_.load(); }
    void setForceStopUBA(bool stop) { forceStopUBA_.store(stop); }

    static const ModelSchema<ConfigurationModel>& schema();
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<ConfigurationModel> initWithDictionary(const nlohmann::json& json,
                                                                  ModelMappingError* error = nullptr);

private:
    std::atomic<bool> forceStopUBA_{false};
    std::atomic<bool> samplingEnabled_{false};
    std::atomic<bool> didShowPlatformVersionMessage_{false};
};

}  // namespace tovik
