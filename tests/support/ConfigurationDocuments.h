#pragma once
// The configuration document the tests start from: it maps, passes every validity check, records
// everybody on every OS version, posts events to the local collection service and uploads video on
// Wi-Fi. Tests change what they need with merge_patch.
#include <nlohmann/json.hpp>

namespace tovik::testsupport {

inline nlohmann::json videoQualityEntry(nlohmann::json devices, long fps = 30) {
    return {{"device", std::move(devices)}, {"fps", fps},          {"scale", 0.5},
            {"bitRateMax", 500000},         {"bitRateFactor", 2.0}, {"interpolationQuality", "medium"}};
}

inline nlohmann::json standardConfigurationDocument() {
    return {
        {"appid", "app-7"},
        {"token", "video-token"},
        {"baseConfig",
         {{"enabled", true},
          {"eventTrackingUri", "https://collect.tovik.com/v1/events"},
          {"identifyUri", "https://collect.tovik.com/v1/identify"},
          {"replayUploadUri", "https://replay.tovik.com/v1/upload"},
          {"minVersion", 1},
          {"maxVersion", 99},
          {"sampling", 100},
          {"samplingMax", 100},
          {"maxBackgroundTime", 300},
          {"storagePolicy", "keep-new"},
          {"maxStorageAllowance", 200.0},
          {"onlyEnableToAuthorizedUsers", false}}},
        {"replayConfig",
         {{"enabled", true},
          {"videoQuality", "medium"},
          {"replayUploadConfig", "wifi"},
          {"storageMax", 100},
          {"hideWebViews", false},
          {"framesBeforeSkipMask", 6},
          {"videoQualityParams",
           {{"name", "standard"}, {"params", {{"default", nlohmann::json::array({videoQualityEntry({"any"})})}}}}}}},
        {"behaviorConfig", {{"enabled", true}, {"eventBufferLimit", 1000}, {"eventUploadInterval", 10}}},
    };
}

// The standard document with `patch` merged in (RFC 7386: objects merge, other values replace).
inline nlohmann::json configurationDocumentWith(const nlohmann::json& patch) {
    nlohmann::json document = standardConfigurationDocument();
    document.merge_patch(patch);
    return document;
}

}  // namespace tovik::testsupport
