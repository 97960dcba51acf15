// Host-facing operations of the facade: custom events, session and user properties, identity,
// masking, feedback forms, the event marker, the switches and overrides, debug mode and delegate.
#include "facade/TovikPrivate.h"

#include <algorithm>

#include "EventMarker/Connection/EventMarkerConnectionManager.h"
#include "core/ConsoleVisualizer.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/Guarded.h"
#include "core/IdentityServices.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/StringUtilities.h"
#include "core/ViewControllerUtilities.h"
#include "core/events/CustomEvent.h"
#include "core/events/SessionPropertyEvent.h"
#include "core/events/UserPropertyEvent.h"
#include "facade/MaskingRegistryForwarder.h"
#include "feedback/FeedbackContainerViewController.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tovik {

namespace {

constexpr double kTrackRetrySeconds = 1.0;
constexpr double kPropertiesRetrySeconds = 2.0;
constexpr double kIdentifyRetrySeconds = 0.5;

std::uint64_t nowMilliseconds() { return DateUtilities::getCurrentTimeStampMilliseconds(); }

// Gives null without a key window. The screen masking calls skip a null controller, while the
// feedback calls pass it on to the form.
std::shared_ptr<platform::ViewController> topViewController() {
    auto keyWindow = platform::Application::shared().keyWindow();
    if (!keyWindow) return nullptr;
    return ViewControllerUtilities::topViewControllerFromBase(keyWindow->rootViewController());
}

}  // namespace

// ---- recording operations ------------------------------------------------------------------------------

void TovikPrivate::track(const std::string& eventName) { track(eventName, nlohmann::json::object()); }

void TovikPrivate::track(const std::string& eventName, const nlohmann::json& properties) {
    guarded([&] {
        if (!SessionManager::sharedManager().currentSession()) {
            platform::DispatchQueue::main()->after(kTrackRetrySeconds, [eventName, properties] {
                TovikPrivate::mainInstance().track(eventName, properties);
            });
            return;
        }
        const std::uint64_t now = nowMilliseconds();
        auto event = std::make_shared<CustomEvent>(0, std::string(), static_cast<std::int64_t>(now), eventName, properties);
        EventManager::sharedManager().addEvent(event, now);
    });
}

void TovikPrivate::addSessionProperties(const nlohmann::json& properties) {
    guarded([&] {
        if (!SessionManager::sharedManager().currentSession()) {
            platform::DispatchQueue::main()->after(kPropertiesRetrySeconds, [properties] {
                TovikPrivate::mainInstance().addSessionProperties(properties);
            });
            return;
        }
        EventManager::sharedManager().addEvent(std::make_shared<SessionPropertyEvent>(0, std::string(), 0, properties),
                                               nowMilliseconds());
    });
}

void TovikPrivate::addUserProperties(const nlohmann::json& properties) {
    guarded([&] {
        auto session = SessionManager::sharedManager().currentSession();
        if (!session) {
            platform::DispatchQueue::main()->after(kPropertiesRetrySeconds, [properties] {
                TovikPrivate::mainInstance().addUserProperties(properties);
            });
            return;
        }
        EventManager::sharedManager().addEvent(
            std::make_shared<UserPropertyEvent>(0, std::string(), 0, session->userId(), properties), nowMilliseconds());
    });
}

void TovikPrivate::identify(const std::string& identity) {
    guarded([&] {
        auto& identities = IdentityServices::sharedInstance();
        if (identities.savedIdentity() != identity) {
            auto& defaults = platform::UserDefaults::standard();
            defaults.setString(kIdentityKey, identity);
            defaults.synchronize();
        }
        if (!SessionManager::sharedManager().currentSession()) {
            platform::DispatchQueue::main()->after(kIdentifyRetrySeconds,
                                                   [identity] { TovikPrivate::mainInstance().identify(identity); });
            return;
        }
        if (!isEmpty(identity)) identities.identify(identity);
    });
}

// ---- masking ---------------------------------------------------------------------------------------------

void TovikPrivate::markViewAsSensitiveInformation(const std::shared_ptr<platform::View>& view) {
    guarded([&] { MaskingRegistryForwarder::addToMaskedView(view); });
}

void TovikPrivate::unMarkViewAsSensitiveInformation(const std::shared_ptr<platform::View>& view) {
    guarded([&] { MaskingRegistryForwarder::removeFromMaskedView(view); });
}

void TovikPrivate::markViewsAsSensitiveInformation(const std::vector<std::shared_ptr<platform::View>>& views) {
    guarded([&] { MaskingRegistryForwarder::addToMaskedViews(views); });
}

void TovikPrivate::unMarkViewsAsSensitiveInformation(const std::vector<std::shared_ptr<platform::View>>& views) {
    guarded([&] { MaskingRegistryForwarder::removeFromMaskedViews(views); });
}

void TovikPrivate::markScreenAsSensitiveInformation() {
    platform::DispatchQueue::main()->async([] {
        guarded([] {
            if (auto top = topViewController()) TovikPrivate::mainInstance().markViewAsSensitiveInformation(top->view());
        });
    });
}

void TovikPrivate::unMarkScreenAsSensitiveInformation() {
    platform::DispatchQueue::main()->async([] {
        guarded([] {
            if (auto top = topViewController()) TovikPrivate::mainInstance().unMarkViewAsSensitiveInformation(top->view());
        });
    });
}

void TovikPrivate::markAllTextFieldsAsSensitiveInformation() {
    guarded([] { MaskingRegistryForwarder::addAllTextFieldsAsMaskableViews(); });
}

void TovikPrivate::handleViewControllerBlacklistForViewController(const std::shared_ptr<platform::ViewController>& controller) {
    guarded([&] {
        if (!controller || !initialized()) return;
        auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
        if (!configuration || !configuration->isValidConfiguration()) return;
        const auto& replay = configuration->replayConfig;
        if (!replay || !replay->enableViewControllerBlacklist || !replay->maskedViewControllerBlacklist ||
            replay->maskedViewControllerBlacklist->empty()) {
            return;
        }
        const std::string className = controller->className();
        if (className.empty()) return;
        const auto& names = *replay->maskedViewControllerBlacklist;
        if (std::find(names.begin(), names.end(), className) == names.end()) return;
        markViewAsSensitiveInformation(controller->view());
    });
}

// ---- feedback ---------------------------------------------------------------------------------------------

void TovikPrivate::showFeedback(const std::string& feedbackId) {
    guarded([&] { showFeedback(feedbackId, topViewController()); });
}

void TovikPrivate::showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController) {
    showFeedback(feedbackId, viewController, true);
}

void TovikPrivate::showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController,
                         bool animated) {
    showFeedback(feedbackId, viewController, animated, false);
}

void TovikPrivate::showFeedback(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController,
                         bool animated, bool previewMode) {
    guarded([&] {
        auto form = FeedbackContainerViewController::viewController();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            currentFeedback_ = form;
        }
        if (form) form->show(feedbackId, viewController, animated, previewMode);
    });
}

void TovikPrivate::showFeedbackWithPreviewMode(const std::string& feedbackId, bool previewMode) {
    guarded([&] { showFeedback(feedbackId, topViewController(), true, previewMode); });
}

bool TovikPrivate::isShowingFeedback() const {
    std::shared_ptr<FeedbackContainerViewController> form;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        form = currentFeedback_;
    }
    return form && form->isShowingFeedback();
}

std::shared_ptr<FeedbackContainerViewController> TovikPrivate::currentFeedback() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return currentFeedback_;
}

// ---- event marker and switches ---------------------------------------------------------------------------

void TovikPrivate::startEventMarker() {
    guarded([] { EventMarkerConnectionManager::sharedInstance().start(); });
}

void TovikPrivate::stopEventMarker() {
    guarded([] { EventMarkerConnectionManager::sharedInstance().stop(); });
}

void TovikPrivate::enableEventMarkerGesture(bool enable) { mainInstance().disableEventMarkerGesture_.store(!enable); }

void TovikPrivate::ignoreKeyboardGestures(bool ignore) { mainInstance().ignoreKeyboardGestures_.store(ignore); }

std::optional<std::string> TovikPrivate::overrideAppVersion() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overrideAppVersionConfig_;
}

std::optional<std::string> TovikPrivate::overrideBuildType() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return overrideBuildTypeConfig_;
}

void TovikPrivate::overrideAppVersionConfiguration(const std::string& appVersion) {
    auto& facade = mainInstance();
    std::lock_guard<std::mutex> lock(facade.mutex_);
    facade.overrideAppVersionConfig_ = appVersion;
}

void TovikPrivate::overrideBuildTypeConfiguration(const std::string& buildType) {
    auto& facade = mainInstance();
    std::lock_guard<std::mutex> lock(facade.mutex_);
    facade.overrideBuildTypeConfig_ = buildType;
}

// ---- debug mode and delegate -----------------------------------------------------------------------------

void TovikPrivate::setDebugMode(bool debugMode) {
    debugMode_.store(debugMode);
    guarded([&] { ConsoleVisualizer::sharedInstance().setShowLog(debugMode); });
}

void TovikPrivate::setDebugDelegate(std::shared_ptr<TovikSDKDebugProtocol> delegate) { debugDelegate_.store(std::move(delegate)); }

std::shared_ptr<TovikSDKDebugProtocol> TovikPrivate::debugDelegate() const { return debugDelegate_.load(); }

void TovikPrivate::postDidStartSessionToDebugDelegate(const std::optional<std::string>& sessionId) {
    if (!sessionId) return;
    // A snapshot: the delegate may replace itself from inside its callback.
    if (auto delegate = debugDelegate_.load()) {
        guarded([&] { delegate->didStartSession(*sessionId); });
    }
}

namespace {
// One flag for each thread: while one thread is delivering a line, lines logged by other threads
// still reach the delegate.
thread_local bool tDeliveringLogLine = false;
}

void TovikPrivate::postLogToDebugDelegate(const std::string& line) {
    // A line logged by the delegate from inside its callback is not handed back to it: no lock is held
    // here, and this flag stops the recursion.
    if (tDeliveringLogLine) return;
    auto delegate = debugDelegate_.load();
    if (!delegate) return;
    tDeliveringLogLine = true;
    try {
        delegate->tovikDebugLog(line);
    } catch (...) {
    }
    tDeliveringLogLine = false;
}

}  // namespace tovik
