#pragma once
// Records the identity that the app gives for its user ("tovik_identity" in the user defaults) and an
// identity event at every call.
#include <optional>
#include <string>

namespace tovik {

class IdentityServices {
public:
    static IdentityServices& sharedInstance();

    // An absent identity is ignored.
    void identify(const std::optional<std::string>& identity);
    void identifyUser(const std::string& identity);
    void addIdentityEventWithUserId(const std::string& userId, const std::string& identity);
    std::optional<std::string> savedIdentity();

    IdentityServices(const IdentityServices&) = delete;
    IdentityServices& operator=(const IdentityServices&) = delete;

private:
    IdentityServices() = default;
};

}  // namespace tovik
