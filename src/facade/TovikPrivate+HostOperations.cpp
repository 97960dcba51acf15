// Host-facing operations of the facade: custom events, session and user properties, identity,
// masking, feedback forms, the event marker, the switches and overrides, debug mode and delegate.
#include "facade/TovikPrivate.h"

#include <algorithm>
#include <utility>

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
#include "platform/logging/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tovik {

namespace {

std::uint64_t nowMilliseconds() { return DateUtilities::getCurrentTimeStampMilliseconds(); }

std::shared_ptr<platform::ViewController> topViewController() {
    auto keyWindow = platform::Application::shared().keyWindow();
    if (!keyWindow) return nullptr;
    return ViewControllerUtilities::topViewControllerFromBase(keyWindow->rootViewController());
}

}  // namespace

// ---- recording operations ------------------------------------------------------------------------------

namespace {

enum DropReason : int { kKeep = 0, kNotInitialized = 1, kDisabled = 2, kNotRecorded = 3 };

const char* dropText(int reason) {
    switch (reason) {
        case kNotInitialized:
            return "Tovik is not initialized";
        case kDisabled:
            return "Tovik is disabled";
        default:
            return "Tovik does not record this user";
    }
}

}  // namespace

void TovikPrivate::recordWithSession(const char* operation, std::function<void()> record) {
    int reason = kKeep;
    bool firstOverflow = false;
    bool queuedBehindSession = false;
    {
        std::lock_guard<std::mutex> lock(waitingCallsMutex_);
        // Checked under the buffer's lock: a session stored after this check replays the buffer
        // afterwards, so a call queued here is never left behind.
        const bool session = SessionManager::sharedManager().currentSession() != nullptr;
        if (!session) {
            // No session, and none is coming: nothing to wait for.
            if (!initialized()) {
                reason = disabledByHost_.load() ? kDisabled : kNotInitialized;
            } else if (userNotRecorded_.load()) {
                reason = kNotRecorded;
            }
        }
        if (reason != kKeep || (session && waitingCalls_.empty() && !replayingWaitingCalls_)) {
            // Dropped, or recorded at once because nothing older waits (both outside the lock).
        } else {
            if (waitingCalls_.size() >= kCallsWaitingForSessionCapacity) {
                waitingCalls_.pop_front();
                firstOverflow = waitingCallsDropped_++ == 0;
            }
            waitingCalls_.push_back(std::move(record));
            record = nullptr;
            queuedBehindSession = session;
        }
    }
    // Logged outside the lock: a debug delegate that hears the line may call in again.
    if (firstOverflow) {
        guarded([] {
            platform::Log::logger()->warn("{} calls are waiting for a session: the oldest are dropped from now on",
                                          kCallsWaitingForSessionCapacity);
        });
    }
    if (!record && !queuedBehindSession && reason == kKeep) return;
    if (reason != kKeep) {
        // One line for a run of dropped calls, not one per call.
        if (lastDropLogged_.exchange(reason) != reason) {
            platform::Log::logger()->warn("{}: {} and the calls after it that need a session are dropped",
                                          dropText(reason), operation);
        }
        return;
    }
    if (record) {
        guarded(record);
        return;
    }
    replayCallsWaitingForSession();
}

void TovikPrivate::replayCallsWaitingForSession() {
    std::size_t dropped = 0;
    {
        std::lock_guard<std::mutex> lock(waitingCallsMutex_);
        userNotRecorded_.store(false);
        lastDropLogged_.store(kKeep);
        if (replayingWaitingCalls_ || waitingCalls_.empty()) return;
        replayingWaitingCalls_ = true;
        dropped = std::exchange(waitingCallsDropped_, 0);
    }
    if (dropped > 0) {
        guarded([&] {
            platform::Log::logger()->warn("{} calls made while waiting for a session were dropped, the oldest first",
                                          dropped);
        });
    }
    for (;;) {
        std::function<void()> next;
        {
            std::lock_guard<std::mutex> lock(waitingCallsMutex_);
            // The session may have ended meanwhile: the rest waits for the next one.
            if (waitingCalls_.empty() || !SessionManager::sharedManager().currentSession()) {
                replayingWaitingCalls_ = false;
                return;
            }
            next = std::move(waitingCalls_.front());
            waitingCalls_.pop_front();
        }
        guarded(next);
    }
}

void TovikPrivate::dropCallsWaitingForSession(const char* why) {
    std::size_t count = 0;
    {
        std::lock_guard<std::mutex> lock(waitingCallsMutex_);
        count = waitingCalls_.size() + std::exchange(waitingCallsDropped_, 0);
        waitingCalls_.clear();
    }
    if (count > 0) {
        guarded([&] { platform::Log::logger()->warn("{}: {} calls waiting for a session are dropped", why, count); });
    }
}

void TovikPrivate::userNotRecorded() {
    if (userNotRecorded_.exchange(true)) return;
    lastDropLogged_.store(kKeep);
    dropCallsWaitingForSession(dropText(kNotRecorded));
}

std::size_t TovikPrivate::callsWaitingForSession() const {
    std::lock_guard<std::mutex> lock(waitingCallsMutex_);
    return waitingCalls_.size();
}

void TovikPrivate::track(const std::string& eventName) { track(eventName, nlohmann::json::object()); }

void TovikPrivate::track(const std::string& eventName, const nlohmann::json& properties) {
    guarded([&] {
        recordWithSession("track", [eventName, properties] {
            // Stamped when it is recorded, which for a call that waited is when the session exists.
            const std::uint64_t now = nowMilliseconds();
            auto event = std::make_shared<CustomEvent>(0, std::string(), static_cast<std::int64_t>(now), eventName,
                                                       properties);
            EventManager::sharedManager().addEvent(event, now);
        });
    });
}

void TovikPrivate::addSessionProperties(const nlohmann::json& properties) {
    guarded([&] {
        recordWithSession("addSessionProperties", [properties] {
            EventManager::sharedManager().addEvent(std::make_shared<SessionPropertyEvent>(0, std::string(), 0, properties),
                                                   nowMilliseconds());
        });
    });
}

void TovikPrivate::addUserProperties(const nlohmann::json& properties) {
    guarded([&] {
        recordWithSession("addUserProperties", [properties] {
            auto session = SessionManager::sharedManager().currentSession();
            EventManager::sharedManager().addEvent(
                std::make_shared<UserPropertyEvent>(0, std::string(), 0, session ? session->userId() : std::string(),
                                                    properties),
                nowMilliseconds());
        });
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
        recordWithSession("identify", [identity] {
            if (!isEmpty(identity)) IdentityServices::sharedInstance().identify(identity);
        });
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
