#pragma once
// The "replayConfig" section: whether the screen video is recorded, what is masked, on which networks
// the video may be uploaded and which video quality a device records with. Every key is optional.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/config/ModelMapper.h"
#include "core/config/VideoQualityModel.h"
#include "core/config/VideoQualityParametersModel.h"

namespace tovik {

class ReplayConfigurationModel {
public:
    bool enabled = false;
    std::optional<std::string> videoQuality;
    std::optional<std::string> replayUploadConfig;  // "cellular" (any case) allows cellular uploads
    std::int64_t storageMax = 0;
    std::shared_ptr<VideoQualityParametersModel> videoQualityParams;
    bool hideWebViews = false;
    bool hideAllUserInputFields = false;
    std::optional<std::vector<std::string>> maskedClasses;
    std::optional<std::vector<std::string>> unMaskedViewControllers;
    bool maskSubclasses = false;
    bool enableViewControllerBlacklist = false;
    std::optional<std::vector<std::string>> maskedViewControllerBlacklist;
    std::int64_t framesBeforeSkipMask = 0;  // 0 or less means 6

    // The video may be uploaded on the network the device is on now (NetworkUtilities).
    bool canUploadSessionsInCurrentNetwork() const;
    // The same rule for a given network type ("wifi", "4g", "3g", "2g").
    bool canUploadSessionsInNetwork(const std::string& networkType) const;

    // The quality entry for the running device and OS version, or null.
    std::shared_ptr<VideoQualityModel> defaultVideoQualityForCurrentDevice() const;
    // The same choice for a given device model name (any case) and OS version text.
    std::shared_ptr<VideoQualityModel> defaultVideoQualityForDevice(const std::string& deviceModelName,
                                                                    const std::string& systemVersion) const;

    // The list for the running OS version when present and not empty, else the default list.
    std::optional<VideoQualityList> currentIOSVideoQualityConfig() const;
    std::optional<VideoQualityList> videoQualityConfigForSystemVersion(const std::string& systemVersion) const;

    std::optional<VideoQualityList> defaultVideoQuality() const;
    std::optional<VideoQualityList> ios10VideoQuality() const;
    std::optional<VideoQualityList> ios11VideoQuality() const;
    std::optional<VideoQualityList> ios12VideoQuality() const;
    std::optional<VideoQualityList> ios13VideoQuality() const;

    static const ModelSchema<ReplayConfigurationModel>& schema();
    static bool propertyIsOptional(const std::string& propertyName);
    static std::shared_ptr<ReplayConfigurationModel> initWithDictionary(const nlohmann::json& json,
                                                                        ModelMappingError* error = nullptr);

private:
    std::shared_ptr<VideoQualitySettingsModel> settings() const;
};

}  // namespace tovik
