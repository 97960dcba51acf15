// The public facade: every operation forwards to the implementation.
#include "TovikSDK/Tovik.h"

#include <nlohmann/json.hpp>

#include "facade/TovikPrivate.h"
#include "platform/foundation/JSONSerialization.h"
#include "platform/logging/Log.h"

namespace tovik {

namespace {

// How a refused call is named in its log line: track("<event>") or the operation's name.
std::string callName(const char* operation, const std::string* eventName) {
    std::string name = operation;
    if (eventName) name += "(\"" + *eventName + "\")";
    return name;
}

void logRefused(const std::string& call, const std::string& reason) noexcept {
    try {
        platform::Log::logger()->error("{}: the properties are not a JSON object ({}); {}", call, reason,
                                       call.rfind("track", 0) == 0 ? "the event is recorded without them"
                                                                   : "nothing is recorded");
    } catch (...) {
    }
}

// The properties a host gave as JSON text; none (and an error line naming the call) for text that is
// not one JSON object. The text is read by the library's one reader, which refuses text nested deeper
// than it reads before parsing it, so no deep value is ever built or copied here.
std::optional<nlohmann::json> parseProperties(const std::string& text, const char* operation,
                                              const std::string* eventName = nullptr) {
    std::string reason;
    try {
        // A NUL ends the text for the JSON parser: whatever follows it would be ignored unseen.
        if (text.find('\0') != std::string::npos) {
            reason = "the text holds a NUL character";
        } else if (auto value = platform::JSONSerialization::JSONObjectWithData(text, &reason)) {
            if (value->is_object()) return value;
            reason = "the text is JSON but not an object";
        }
    } catch (const std::exception& exception) {
        reason = exception.what();
    } catch (...) {
        reason = "the text could not be read";
    }
    try {
        logRefused(callName(operation, eventName), reason);
    } catch (...) {
    }
    return std::nullopt;
}

nlohmann::json propertiesFromList(std::initializer_list<TovikProperty> properties) {
    nlohmann::json object = nlohmann::json::object();
    for (const auto& property : properties) {
        nlohmann::json value;
        std::visit([&](const auto& v) { value = v; }, property.value.storage());
        // The first of two pairs with one key is kept, as a JSON value built from the same list keeps it.
        object.emplace(property.key, std::move(value));
    }
    return object;
}

}  // namespace

Tovik::Tovik(TovikPrivate& d) : d_(&d) {}

Tovik& Tovik::mainInstance() {
    // Never destroyed, like the implementation it reaches.
    static Tovik* instance = new Tovik(TovikPrivate::mainInstance());
    return *instance;
}

std::string Tovik::tovikSDKVersionString() { return TovikPrivate::tovikSDKVersionString(); }

void Tovik::initialize(const std::string& token, const std::string& siteId, const std::optional<std::string>& userId,
                       bool development) {
    TovikPrivate::initialize(token, siteId, userId, development);
}
void Tovik::disable() { TovikPrivate::disable(); }

bool Tovik::initialized() const { return d_->initialized(); }
bool Tovik::onlyEnableForAuthorizedUsers() const { return d_->onlyEnableForAuthorizedUsers(); }
bool Tovik::paused() const { return d_->paused(); }
bool Tovik::appInBackground() const { return d_->appInBackground(); }
bool Tovik::appInNotificationCenter() const { return d_->appInNotificationCenter(); }
std::int64_t Tovik::lastBackgroundTime() const { return d_->lastBackgroundTime(); }
std::optional<std::string> Tovik::overrideAppVersion() const { return d_->overrideAppVersion(); }
std::optional<std::string> Tovik::overrideBuildType() const { return d_->overrideBuildType(); }
bool Tovik::ignoreKeyboardGestures() const { return d_->ignoreKeyboardGestures(); }
bool Tovik::debugMode() const { return d_->debugMode(); }
Tovik::CrashHandler Tovik::previousCrashHandler() const { return d_->previousCrashHandler(); }

void Tovik::didFinishLaunchingWithOptions() { d_->didFinishLaunchingWithOptions(); }
void Tovik::applicationWillEnterForegroundWithNotification(const platform::Notification* notification) {
    TovikPrivate::applicationWillEnterForegroundWithNotification(notification);
}
void Tovik::applicationDidBecomeActiveWithNotification(const platform::Notification* notification) {
    TovikPrivate::applicationDidBecomeActiveWithNotification(notification);
}
void Tovik::applicationWillResignActiveWithNotification(const platform::Notification* notification) {
    TovikPrivate::applicationWillResignActiveWithNotification(notification);
}
void Tovik::applicationDidEnterBackgroundWithNotification(const platform::Notification* notification) {
    TovikPrivate::applicationDidEnterBackgroundWithNotification(notification);
}

void Tovik::pause() { d_->pause(); }
void Tovik::resume() { d_->resume(); }
void Tovik::pauseService(unsigned service, unsigned scope) { TovikPrivate::pauseService(service, scope); }
void Tovik::resumeService(unsigned service) { TovikPrivate::resumeService(service); }
unsigned Tovik::isPausedForService(unsigned service) { return TovikPrivate::isPausedForService(service); }

void Tovik::track(const std::string& eventName) { d_->track(eventName); }
void Tovik::trackJson(const std::string& eventName, const std::string& propertiesJson) {
    auto properties = parseProperties(propertiesJson, "track", &eventName);
    // The event itself happened: it is kept, only the unreadable properties are not.
    d_->track(eventName, properties ? *properties : nlohmann::json::object());
}
void Tovik::addSessionPropertiesJson(const std::string& propertiesJson) {
    if (auto properties = parseProperties(propertiesJson, "addSessionProperties")) d_->addSessionProperties(*properties);
}
void Tovik::addUserPropertiesJson(const std::string& propertiesJson) {
    if (auto properties = parseProperties(propertiesJson, "addUserProperties")) d_->addUserProperties(*properties);
}
void Tovik::track(const std::string& eventName, std::initializer_list<TovikProperty> properties) {
    try {
        d_->track(eventName, propertiesFromList(properties));
    } catch (...) {
    }
}
void Tovik::addSessionProperties(std::initializer_list<TovikProperty> properties) {
    try {
        d_->addSessionProperties(propertiesFromList(properties));
    } catch (...) {
    }
}
void Tovik::addUserProperties(std::initializer_list<TovikProperty> properties) {
    try {
        d_->addUserProperties(propertiesFromList(properties));
    } catch (...) {
    }
}
void Tovik::refuseProperties(const char* operation, const std::string* eventName, const std::string& reason) noexcept {
    try {
        const std::string why = reason.empty() ? std::string("the value could not be written as JSON")
                                               : "the value could not be written as JSON: " + reason;
        logRefused(callName(operation, eventName), why);
        if (eventName) d_->track(*eventName, nlohmann::json::object());
    } catch (...) {
    }
}
void Tovik::identify(const std::string& identity) { d_->identify(identity); }

void Tovik::markViewAsSensitiveInformation(const std::shared_ptr<platform::View>& view) {
    d_->markViewAsSensitiveInformation(view);
}
void Tovik::unMarkViewAsSensitiveInformation(const std::shared_ptr<platform::View>& view) {
    d_->unMarkViewAsSensitiveInformation(view);
}
void Tovik::markViewsAsSensitiveInformation(const std::vector<std::shared_ptr<platform::View>>& views) {
    d_->markViewsAsSensitiveInformation(views);
}
void Tovik::unMarkViewsAsSensitiveInformation(const std::vector<std::shared_ptr<platform::View>>& views) {
    d_->unMarkViewsAsSensitiveInformation(views);
}
void Tovik::markScreenAsSensitiveInformation() { d_->markScreenAsSensitiveInformation(); }
void Tovik::unMarkScreenAsSensitiveInformation() { d_->unMarkScreenAsSensitiveInformation(); }
void Tovik::markAllTextFieldsAsSensitiveInformation() { d_->markAllTextFieldsAsSensitiveInformation(); }

void Tovik::showFeedback(const std::string& feedbackId) { d_->showFeedback(feedbackId); }
void Tovik::showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController) {
    d_->showFeedback(feedbackId, viewController);
}
void Tovik::showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController,
                         bool animated) {
    d_->showFeedback(feedbackId, viewController, animated);
}
void Tovik::showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController,
                         bool animated, bool previewMode) {
    d_->showFeedback(feedbackId, viewController, animated, previewMode);
}
void Tovik::showFeedbackWithPreviewMode(const std::string& feedbackId, bool previewMode) {
    d_->showFeedbackWithPreviewMode(feedbackId, previewMode);
}
bool Tovik::isShowingFeedback() const { return d_->isShowingFeedback(); }

void Tovik::isUserEnabled(const std::optional<std::string>& userId, std::function<void(bool)> completion) {
    d_->isUserEnabled(userId, std::move(completion));
}
void Tovik::startEventMarker() { d_->startEventMarker(); }
void Tovik::stopEventMarker() { d_->stopEventMarker(); }
void Tovik::enableEventMarkerGesture(bool enable) { TovikPrivate::enableEventMarkerGesture(enable); }
void Tovik::ignoreKeyboardGestures(bool ignore) { TovikPrivate::ignoreKeyboardGestures(ignore); }
void Tovik::overrideAppVersionConfiguration(const std::string& appVersion) {
    TovikPrivate::overrideAppVersionConfiguration(appVersion);
}
void Tovik::overrideBuildTypeConfiguration(const std::string& buildType) {
    TovikPrivate::overrideBuildTypeConfiguration(buildType);
}
void Tovik::setDebugMode(bool debugMode) { d_->setDebugMode(debugMode); }
void Tovik::setDebugDelegate(std::shared_ptr<TovikSDKDebugProtocol> delegate) { d_->setDebugDelegate(std::move(delegate)); }
std::shared_ptr<TovikSDKDebugProtocol> Tovik::debugDelegate() const { return d_->debugDelegate(); }

bool Tovik::canUploadSessionReplay() const { return d_->canUploadSessionReplay(); }
std::string Tovik::urlForCurrentSessionReplay() const { return d_->urlForCurrentSessionReplay(); }
void Tovik::urlForCurrentSessionReplayWithCompletion(CurrentSessionReplayUrlCompletion completion) {
    d_->urlForCurrentSessionReplayWithCompletion(std::move(completion));
}
std::optional<Tovik::SessionMetadata> Tovik::metadataForCurrentSession() const { return d_->metadataForCurrentSession(); }
void Tovik::metadataForCurrentSessionWithCompletion(CurrentSessionMetadataCompletion completion) {
    d_->metadataForCurrentSessionWithCompletion(std::move(completion));
}

}  // namespace tovik
