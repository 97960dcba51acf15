#include "core/UserIDFilterHelper.h"

#include "TovikSDK/TovikConstants.h"

#include <memory>

#include "core/CertificatePinningHelper.h"
#include "core/SDKConfigManager.h"
#include "platform/logging/Log.h"
#include "platform/net/HTTPSessionManager.h"
#include "platform/net/HttpClient.h"
#include "platform/net/PercentEncoding.h"

namespace tovik {

UserIDFilterHelper& UserIDFilterHelper::sharedInstance() {
    // Never deleted, so the reference stays valid even for code that runs during process exit.
    static UserIDFilterHelper* instance = new UserIDFilterHelper();
    return *instance;
}

void UserIDFilterHelper::checkEnabledForUser(const std::string& userId, std::function<void(bool)> completion) {
    askAPIIsUserIdEnabled(userId, std::move(completion));
}

std::string UserIDFilterHelper::urlencode(const std::string& text) {
    // A "+" of the text is encoded, so every "+" left stands for a space.
    static const platform::PercentEncodingSet kKept = platform::PercentEncodingSet::unreserved().adding(" ");
    std::string out = platform::percentEncoded(std::string_view(text.c_str()), kKept);
    for (char& c : out) {
        if (c == ' ') c = '+';
    }
    return out;
}

bool UserIDFilterHelper::answerEnablesUser(const nlohmann::json& answer) {
    if (!answer.is_object()) return false;
    auto it = answer.find("ReplayEnabled");
    if (it == answer.end()) return false;
    // Only JSON false and null turn the user down; the number 0 or the string "false" still
    // enables.
    return !it->is_null() && !(it->is_boolean() && !it->get<bool>());
}

std::string UserIDFilterHelper::userFilterUrl(const std::string& userId) const {
    // Removes every trailing slash so that exactly one separates the base from the path.
    std::string base = SDKConfigManager::sharedInstance().tovikConfigUrl();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/userfilter/config?userid=" + urlencode(userId);
}

void UserIDFilterHelper::askAPIIsUserIdEnabled(const std::string& userId, std::function<void(bool)> completion) {
    // The copies of finish, in the response handler and in the catch block, share this one
    // callback slot.
    auto shared = std::make_shared<std::function<void(bool)>>(std::move(completion));
    auto finish = [shared](bool enabled) {
        // The slot is emptied before the call, so a second finish does nothing. A moved-from
        // std::function has an unspecified value, hence the explicit nullptr.
        auto callback = std::move(*shared);
        *shared = nullptr;
        if (callback) callback(enabled);
    };
    try {
        auto& config = SDKConfigManager::sharedInstance();
        const std::string base = config.tovikConfigUrl();
        const std::string address = userFilterUrl(userId);
        auto manager = platform::HTTPSessionManager::manager();
        // A missing credential is passed as an empty string and does not stop the request.
        manager->setValueForHTTPHeaderField(config.authToken().value_or(""), HEADER_X_AUTHORIZED_TOKEN);
        manager->setValueForHTTPHeaderField(config.siteId().value_or(""), HEADER_X_AUTHORIZED_IDENTITY);
        CertificatePinningHelper::addSecurityPolicy(manager, base);
        manager->GET(address, {},
                     [finish, address](const platform::HttpResponse&, const nlohmann::json& responseObject,
                                       const std::optional<platform::NetError>& error) {
                         if (error) {
                             std::string text = error->description + " (" + error->domain + " " +
                                                std::to_string(error->code) + ")";
                             // The query holds the user identifier, so the address goes through
                             // redactedAddress before it is logged.
                             platform::Log::logger()->error("Error checking is user enabled: {} {}", text,
                                                            platform::HttpClient::redactedAddress(address));
                             finish(false);
                             return;
                         }
                         finish(answerEnablesUser(responseObject));
                     });
    } catch (...) {
        // An exception while the request is being set up still gives the caller an answer.
        finish(false);
    }
}

}  // namespace tovik
