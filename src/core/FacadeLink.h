#pragma once
// The calls the lower layers (sessions, upload, recording) make up into the facade, so that they need
// none of its headers. The facade installs them once, when its instance comes up; before that, or in
// a program without the facade, each call does nothing and each question answers "no" (not paused,
// not limited to authorised users). The lower layers' default environments go through here; a test
// that gives a layer its own environment never reaches the facade.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace tovik {

class FacadeLink {
public:
    struct Calls {
        std::function<bool()> paused;
        // The scope of a pause of `service` (999 when the service is not paused).
        std::function<unsigned(unsigned service)> isPausedForService;
        std::function<bool()> onlyEnableForAuthorizedUsers;
        std::function<void(bool forceNewSession)> startOrResumeSession;
        std::function<void(const nlohmann::json& properties)> sendSessionInternalPropertyValues;
        std::function<void(const std::map<std::string, std::string>& properties)> sendSessionInternalProperties;
        std::function<void()> markAllTextFieldsAsSensitiveInformation;
        // A session began: the host's calls that waited for it run, then its replay link is announced.
        std::function<void()> sessionAvailable;
        std::function<void(const std::string& sessionId)> postDidStartSession;
    };

    static void install(Calls calls);
    // The installed calls (an empty set before install).
    static std::shared_ptr<const Calls> calls();
};

}  // namespace tovik
