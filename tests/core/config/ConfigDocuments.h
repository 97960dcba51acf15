#pragma once
// Configuration documents for the tests.
#include <nlohmann/json.hpp>

#include "support/ConfigurationDocuments.h"

namespace tovik::testsupport {

// A document that maps, passes every validity check and records everybody on every OS version.
// `eventHost` is the base of the collection addresses.
inline nlohmann::json validConfigurationDocument(const std::string& eventHost = "https://events.tovik.com/") {
    return configurationDocumentWith(
        {{"appid", "site-app-1"},
         {"token", "video-token-1"},
         {"baseConfig",
          {{"eventTrackingUri", eventHost + "collect/v1/events"},
           {"identifyUri", eventHost + "collect/v1/identify"},
           {"replayUploadUri", eventHost + "replay/v1/upload"}}},
         {"feedbackConfig",
          {{"enabled", true},
           {"repeatDaysAfterDecline", 3},
           {"repeatDaysAfterSubmit", 30},
           {"instances", nlohmann::json::array({{{"projectId", 7}, {"mid", "form-7"}}})}}}});
}

}  // namespace tovik::testsupport
