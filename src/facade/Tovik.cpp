// The public facade: every operation forwards to the implementation.
#include "TovikSDK/Tovik.h"

#include <nlohmann/json.hpp>

#include "facade/TovikPrivate.h"
#include "platform/logging/Log.h"

namespace tovik {

namespace {

// The properties a host gave as JSON text; none (and an error line) for text that is not an object.
std::optional<nlohmann::json> parseProperties(const std::string& text, const char* operation) {
    try {
        auto value = nlohmann::json::parse(text);
        if (value.is_object()) return value;
    } catch (const std::exception&) {
    }
    try {
        platform::Log::logger()->error("{}: the properties are not a JSON object", operation);
    } catch (...) {
    }
    return std::nullopt;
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
    auto properties = parseProperties(propertiesJson, "track");
    // The event itself happened: it is kept, only the unreadable properties are not.
    d_->track(eventName, properties ? *properties : nlohmann::json::object());
}
void Tovik::addSessionPropertiesJson(const std::string& propertiesJson) {
    if (auto properties = parseProperties(propertiesJson, "addSessionProperties")) d_->addSessionProperties(*properties);
}
void Tovik::addUserPropertiesJson(const std::string& propertiesJson) {
    if (auto properties = parseProperties(propertiesJson, "addUserProperties")) d_->addUserProperties(*properties);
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
