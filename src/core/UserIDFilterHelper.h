#pragma once
// Asks the configuration service, over the same pinned connection as the configuration request,
// whether a user identifier is enabled for recording (authorized-users-only mode). Keeps no answer:
// every question is a new request.
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

namespace tovik {

class UserIDFilterHelper {
public:
    static UserIDFilterHelper& sharedInstance();

    // The completion (when given) is called once, on the main queue, with the answer.
    void checkEnabledForUser(const std::string& userId, std::function<void(bool)> completion);
    void askAPIIsUserIdEnabled(const std::string& userId, std::function<void(bool)> completion);

    // The address of the question about `userId`.
    std::string userFilterUrl(const std::string& userId) const;

    // The UTF-8 bytes up to the first zero byte: a space becomes "+", letters, digits and "-._~"
    // stay, every other byte becomes "%" and two upper-case hexadecimal digits.
    static std::string urlencode(const std::string& text);

    // The service enables the user with an object holding "ReplayEnabled" whose value is neither
    // false nor null; anything else turns the user down.
    static bool answerEnablesUser(const nlohmann::json& answer);

    UserIDFilterHelper(const UserIDFilterHelper&) = delete;
    UserIDFilterHelper& operator=(const UserIDFilterHelper&) = delete;

private:
    UserIDFilterHelper() = default;
};

}  // namespace tovik
