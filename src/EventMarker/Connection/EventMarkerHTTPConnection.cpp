/*
 * Decides whether a WebSocket upgrade may go ahead, in two stages. The path and its token are
 * checked on the calling thread, and a failure there answers at once; only then does a block on
 * the main queue ask the user through an alert. Nothing is stored between requests: the code and
 * the callback travel in the captured values.
 */
#include "EventMarker/Connection/EventMarkerHTTPConnection.h"

#include <cmath>
#include <memory>
#include <vector>

#include "EventMarker/Connection/EventMarkerConnectionManager.h"
#include "core/JWTSigner.h"
#include "core/SDKConfigManager.h"
#include "core/ViewControllerUtilities.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace tovik {

namespace {
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}
}  // namespace

std::optional<EventMarkerHTTPConnection::PathParts> EventMarkerHTTPConnection::parsePath(const std::string& path) {
    const auto parts = split(path, '/');
    static const std::string tokenPrefix = "token=";
    // "/eventmarker/1234/token=abc" splits into "", "eventmarker", "1234" and "token=abc"; further
    // parts are ignored. A JWT is written in base64url, which has no "/", so the split cannot cut
    // the token.
    if (parts.size() < 4 || !parts[0].empty() || parts[1] != "eventmarker") return std::nullopt;
    if (parts[2].empty() || parts[3].compare(0, tokenPrefix.size(), tokenPrefix) != 0) return std::nullopt;
    return PathParts{parts[2], parts[3].substr(tokenPrefix.size())};
}

bool EventMarkerHTTPConnection::tokenIsValid(const std::string& token) {
    const auto siteId = SDKConfigManager::sharedInstance().siteId();
    const auto key = EventMarkerConnectionManager::sharedInstance().tokenSigningKey();
    if (!siteId || siteId->empty() || !key || key->empty()) return false;
    // The claims are read only after the signature has verified.
    const auto claims = JWTSigner::verify(token, *key);
    if (!claims) return false;
    auto iss = claims->find("iss");
    if (iss == claims->end() || !iss->is_string() || iss->get<std::string>() != *siteId) return false;
    auto exp = claims->find("exp");
    if (exp == claims->end() || !exp->is_number()) return false;
    // "exp" is in seconds and the clock in milliseconds. A token with exp 1000 passes at 999999 ms
    // and is refused at 1000000 ms, since equality counts as expired.
    return exp->get<double>() > platform::Clock::nowMilliseconds() / 1000.0;
}

void EventMarkerHTTPConnection::shouldAcceptUpgrade(const std::string& path, std::function<void(bool)> decide) {
    const auto parts = parsePath(path);
    if (!parts || !tokenIsValid(parts->token)) return decide(false);
    const std::string code = parts->code;
    // The code is copied and the callback moved into the block, because both must outlive this
    // call.
    platform::DispatchQueue::main()->async([code, decide = std::move(decide)] {
        auto window = platform::Application::shared().keyWindow();
        auto top = window ? ViewControllerUtilities::topViewControllerFromBase(window->rootViewController()) : nullptr;
        if (!top) return decide(false);
        auto alert = platform::AlertController::alertControllerWithTitle(
            "Accept Connection?", "Please accept the connection only if the code in your browser matches this code: " + code,
            platform::AlertControllerStyle::Alert);
        // Each button holds its own copy of the callback, so whichever is pressed can answer after
        // the block has ended.
        alert->addAction(platform::AlertAction::actionWithTitle("Accept", platform::AlertActionStyle::Default,
                                                                [decide](platform::AlertAction&) { decide(true); }));
        alert->addAction(platform::AlertAction::actionWithTitle("Reject", platform::AlertActionStyle::Destructive,
                                                                [decide](platform::AlertAction&) { decide(false); }));
        top->presentViewController(alert, true);
        if (!alert->presentingViewController()) decide(false);  // not shown: nobody can accept
    });
}

}  // namespace tovik
