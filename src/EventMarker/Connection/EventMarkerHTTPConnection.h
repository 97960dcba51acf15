#pragma once
// One request to the define-mode server. An upgrade request's path must split on "/" into at least
// four parts: "", "eventmarker", the confirmation code, and "token=" followed by a JWT. The JWT must
// verify with HS256 and the event marker's token key (the site identifier), its "iss" must be the
// site identifier and its "exp" must not have passed. Then the confirmation alert "Accept
// Connection?" with the code is shown: "Accept" lets the upgrade proceed, "Reject" declines it; a
// failed check declines it at once.
#include <functional>
#include <optional>
#include <string>

namespace tovik {

class EventMarkerHTTPConnection {
public:
    struct PathParts {
        std::string code;
        std::string token;
    };
    // The code and token of "/eventmarker/<code>/token=<jwt>..."; none for any other path.
    static std::optional<PathParts> parsePath(const std::string& path);
    // Whether `token` verifies for the current site identifier (signature, "iss", "exp" against now).
    static bool tokenIsValid(const std::string& token);

    // Decides an upgrade of `path`: `decide` runs once (false at once when a check fails; else with
    // the user's answer to the alert, from the main queue).
    static void shouldAcceptUpgrade(const std::string& path, std::function<void(bool)> decide);
};

}  // namespace tovik
