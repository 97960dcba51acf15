#include "core/config/ReplayConfigurationModel.h"

#include <algorithm>
#include <cctype>

#include "core/NetworkUtilities.h"
#include "core/support/DeviceFacts.h"

namespace tovik {

namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values, which a
// plain char can hold for bytes above 127.
std::string lowercased(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// An absent list and an empty one count alike, so front() may be called after a true result. The
// entry it gives can still be a null pointer.
bool hasEntries(const std::optional<VideoQualityList>& list) { return list.has_value() && !list->empty(); }

// The major number of a version text ("12.4.1" -> 12); -1 when it does not start with a digit.
long majorVersion(const std::string& version) {
    // Starting at -1 tells "no digits" apart from a real version 0: "" and "beta" give -1, "0.9"
    // gives 0.
    long major = -1;
    for (char c : version) {
        if (c < '0' || c > '9') break;
        major = (major < 0 ? 0 : major) * 10 + (c - '0');
        // Stops long digit runs before they can overflow: the value is at most 1000009 here, which
        // fits a 32-bit long and matches no known version.
        if (major > 100000) break;
    }
    return major;
}

}  // namespace

// Wi-Fi is accepted whatever the configuration says. The network type is compared with its case,
// so "WIFI" is refused, while the configured value may be "Cellular" or "CELLULAR". An unlisted
// type gives false.
bool ReplayConfigurationModel::canUploadSessionsInNetwork(const std::string& networkType) const {
    if (networkType == "wifi") return true;
    if (replayUploadConfig && lowercased(*replayUploadConfig) == "cellular") {
        return networkType == "3g" || networkType == "4g" || networkType == "2g";
    }
    return false;
}

bool ReplayConfigurationModel::canUploadSessionsInCurrentNetwork() const {
    return canUploadSessionsInNetwork(NetworkUtilities::currentNetworkType());
}

// Missing device facts become empty texts: an empty version leads to the default list, and an
// empty name can only reach an entry by way of an "any" name.
std::shared_ptr<VideoQualityModel> ReplayConfigurationModel::defaultVideoQualityForCurrentDevice() const {
    try {
        const DeviceFacts device = DeviceFacts::current();
        // The device-model lookup's name when there is one, else the generic model.
        const std::string name = device.modelDescription && !device.modelDescription->empty()
                                     ? *device.modelDescription
                                     : device.model.value_or("");
        return defaultVideoQualityForDevice(name, device.systemVersion.value_or(""));
    } catch (...) {
        // Reading the device facts may throw; the choice then falls back to the first default
        // entry, or null without one.
        auto list = defaultVideoQuality();
        return hasEntries(list) ? list->front() : nullptr;
    }
}

// There is no handler here, unlike in defaultVideoQualityForCurrentDevice(), so an exception from
// DeviceFacts::current() reaches the caller.
std::optional<VideoQualityList> ReplayConfigurationModel::currentIOSVideoQualityConfig() const {
    return videoQualityConfigForSystemVersion(DeviceFacts::current().systemVersion.value_or(""));
}

// Null when either level is missing, so the list getters need just one check.
std::shared_ptr<VideoQualitySettingsModel> ReplayConfigurationModel::settings() const {
    return videoQualityParams ? videoQualityParams->params : nullptr;
}

// The returned list is a copy, but its elements are shared pointers: a change made to an entry
// through it shows in this model too.
std::optional<VideoQualityList> ReplayConfigurationModel::defaultVideoQuality() const {
    auto s = settings();
    return s ? s->default_configuration : std::nullopt;
}
std::optional<VideoQualityList> ReplayConfigurationModel::ios10VideoQuality() const {
    auto s = settings();
    return s ? s->ios_10 : std::nullopt;
}
std::optional<VideoQualityList> ReplayConfigurationModel::ios11VideoQuality() const {
    auto s = settings();
    return s ? s->ios_11 : std::nullopt;
}
std::optional<VideoQualityList> ReplayConfigurationModel::ios12VideoQuality() const {
    auto s = settings();
    return s ? s->ios_12 : std::nullopt;
}
std::optional<VideoQualityList> ReplayConfigurationModel::ios13VideoQuality() const {
    auto s = settings();
    return s ? s->ios_13 : std::nullopt;
}

// The list is chosen by the major version only: the whole text would let minor and patch numbers
// pick a list ("12.4.9" would read as a 9, "14.11" as an 11).
std::optional<VideoQualityList> ReplayConfigurationModel::videoQualityConfigForSystemVersion(
    const std::string& systemVersion) const {
    // Stays absent for a version without a list of its own. "14.2" gives 14 and "" gives -1; both
    // take the default branch and end at defaultVideoQuality().
    std::optional<VideoQualityList> chosen;
    switch (majorVersion(systemVersion)) {
        // Version 9 has no list of its own and shares the one for 10.
        case 9:
        case 10: chosen = ios10VideoQuality(); break;
        case 11: chosen = ios11VideoQuality(); break;
        case 12: chosen = ios12VideoQuality(); break;
        case 13: chosen = ios13VideoQuality(); break;
        default: break;
    }
    if (hasEntries(chosen)) return chosen;
    return defaultVideoQuality();
}

// Tries three passes over the list in falling order of precision: equal name, contained name, then
// a name containing "any". Without a match the result is the first entry of the default list, not
// of the version's list. Only the device name is lowercased, so a list name with capitals can
// match neither of the first two passes.
std::shared_ptr<VideoQualityModel> ReplayConfigurationModel::defaultVideoQualityForDevice(
    const std::string& deviceModelName, const std::string& systemVersion) const {
    auto firstOfDefault = [this]() -> std::shared_ptr<VideoQualityModel> {
        auto list = defaultVideoQuality();
        return hasEntries(list) ? list->front() : nullptr;
    };
    try {
        auto list = videoQualityConfigForSystemVersion(systemVersion);
        if (!list) return firstOfDefault();
        const std::string d = lowercased(deviceModelName);

        // An exact name wins over any substring match, whatever the order.
        for (const auto& entry : *list) {
            if (!entry || !entry->device) continue;
            for (const auto& name : *entry->device) {
                if (name != "any" && name == d) return entry;
            }
        }
        // Contained names: the last one found in list order. An empty name is in every text and
        // would pick its entry for every device, so it is not a match.
        std::shared_ptr<VideoQualityModel> candidate;
        // With names "iphone" and then "iphone 11" in the list, "iPhone 11 Pro" equals neither but
        // contains both, so the later entry wins. A general name placed after a specific one would
        // therefore take its devices.
        for (const auto& entry : *list) {
            if (!entry || !entry->device) continue;
            for (const auto& name : *entry->device) {
                if (name != "any" && !name.empty() && d.find(name) != std::string::npos) candidate = entry;
            }
        }
        if (candidate) return candidate;
        // Here the first entry in list order wins, the reverse of the pass above.
        for (const auto& entry : *list) {
            if (!entry || !entry->device) continue;
            for (const auto& name : *entry->device) {
                if (name.find("any") != std::string::npos) return entry;
            }
        }
    } catch (...) {
    }
    return firstOfDefault();
}

// Built on the first call and shared afterwards; initialisation of a function-local static is
// thread-safe. A field left out of this table has no key to be mapped from.
const ModelSchema<ReplayConfigurationModel>& ReplayConfigurationModel::schema() {
    using M = ReplayConfigurationModel;
    using S = ModelSchema<M>;
    static const S s = [] {
        S schema;
        schema.property("enabled", &M::enabled, S::Optional)
            .property("videoQuality", &M::videoQuality, S::Optional)
            .property("replayUploadConfig", &M::replayUploadConfig, S::Optional)
            .property("storageMax", &M::storageMax, S::Optional)
            .property("videoQualityParams", &M::videoQualityParams, S::Optional)
            .property("hideWebViews", &M::hideWebViews, S::Optional)
            .property("hideAllUserInputFields", &M::hideAllUserInputFields, S::Optional)
            .property("maskedClasses", &M::maskedClasses, S::Optional)
            .property("unMaskedViewControllers", &M::unMaskedViewControllers, S::Optional)
            .property("maskSubclasses", &M::maskSubclasses, S::Optional)
            .property("enableViewControllerBlacklist", &M::enableViewControllerBlacklist, S::Optional)
            .property("maskedViewControllerBlacklist", &M::maskedViewControllerBlacklist, S::Optional)
            .property("framesBeforeSkipMask", &M::framesBeforeSkipMask, S::Optional);
        return schema;
    }();
    return s;
}

bool ReplayConfigurationModel::propertyIsOptional(const std::string& propertyName) {
    return schema().propertyIsOptional(propertyName);
}

// The mapper works from schema(); the error pointer is handed on and may be null, as its default
// is.
std::shared_ptr<ReplayConfigurationModel> ReplayConfigurationModel::initWithDictionary(const nlohmann::json& json,
                                                                                       ModelMappingError* error) {
    return ModelMapper::map<ReplayConfigurationModel>(json, error);
}

}  // namespace tovik
