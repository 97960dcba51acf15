/*
 * Saves the identity the app gives and reports it as an event tied to a user id. A call to
 * identify ends in identifyUser, which writes a changed value, settles the user id and then queues
 * the event. The saved value only decides whether the defaults are written, so repeating an
 * identity still adds an event.
 */
#include "core/IdentityServices.h"

#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/Session.h"
#include "core/SessionManager.h"
#include "core/events/IdentityEvent.h"
#include "platform/foundation/UserDefaults.h"

namespace tovik {

namespace {
constexpr const char* kIdentityDefaultsKey = "tovik_identity";
}

IdentityServices& IdentityServices::sharedInstance() {
    static IdentityServices* instance = new IdentityServices();
    return *instance;
}

void IdentityServices::identify(const std::optional<std::string>& identity) {
    if (!identity) return;
    identifyUser(*identity);
}

void IdentityServices::identifyUser(const std::string& identity) {
    // With nothing saved the optional compares unequal to any string, so a first identity is
    // written even when it is empty.
    if (savedIdentity() != identity) {
        auto& defaults = platform::UserDefaults::standard();
        defaults.setString(kIdentityDefaultsKey, identity);
        defaults.synchronize();
    }
    SessionManager& manager = SessionManager::sharedManager();
    std::string userId;
    // The running session's id wins over the saved one; a new id is made when there is no session
    // and the saved id is absent or empty.
    if (auto session = manager.currentSession()) {
        userId = session->userId();
    } else if (auto saved = manager.savedUserId(); saved && !saved->empty()) {
        userId = *saved;
    } else {
        userId = manager.createAndSaveNewUserId();
    }
    addIdentityEventWithUserId(userId, identity);
}

void IdentityServices::addIdentityEventWithUserId(const std::string& userId, const std::string& identity) {
    EventManager::sharedManager().addEvent(std::make_shared<IdentityEvent>(0, std::string(), 0, userId, identity),
                                           static_cast<std::uint64_t>(DateUtilities::getCurrentTimeStamp()));
}

std::optional<std::string> IdentityServices::savedIdentity() {
    return platform::UserDefaults::standard().stringForKey(kIdentityDefaultsKey);
}

}  // namespace tovik
