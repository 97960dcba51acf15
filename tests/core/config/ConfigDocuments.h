#pragma once
// Configuration documents for the tests.
#include <nlohmann/json.hpp>

namespace tovik::testsupport {

inline nlohmann::json videoQualityEntry(nlohmann::json devices, long fps = 30) {
    return {{"device", std::move(devices)}, {"fps", fps},          {"scale", 0.5},
            {"bitRateMax", 500000},         {"bitRateFactor", 2.0}, {"interpolationQuality", "medium"}};
}

// A document that maps, passes every validity check and records everybody on every OS version.
// `eventHost` is the base of the collection addresses.
inline nlohmann::json validConfigurationDocument(const std::string& eventHost = "https://events.tovik.com/") {
    return {
        {"appid", "site-app-1"},
        {"token", "video-token-1"},
        {"baseConfig",
         {{"enabled", true},
          {"eventTrackingUri", eventHost + "collect/v1/events"},
          {"identifyUri", eventHost + "collect/v1/identify"},
          {"replayUploadUri", eventHost + "replay/v1/upload"},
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
           {{"name", "standard"},
            {"params", {{"default", nlohmann::json::array({videoQualityEntry({"any"})})}}}}}}},
        {"behaviorConfig", {{"enabled", true}, {"eventBufferLimit", 1000}, {"eventUploadInterval", 10}}},
        {"feedbackConfig",
         {{"enabled", true},
          {"repeatDaysAfterDecline", 3},
          {"repeatDaysAfterSubmit", 30},
          {"instances", nlohmann::json::array({{{"projectId", 7}, {"mid", "form-7"}}})}}},
    };
}

}  // namespace tovik::testsupport
