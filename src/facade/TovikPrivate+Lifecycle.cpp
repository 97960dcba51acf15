// The application lifecycle rules of the facade: start or resume at activation, pause at resignation,
// the background idle end, end and archive at termination, orientation and low-power reports, the
// first activation's hooks and the "al" reports of every step.
#include "facade/TovikPrivate.h"

#include <cmath>

#include "capture/ScrollOffsetEventManager.h"
#include "capture/UIViewController+Swizzle.h"
#include "capture/UIWindow+Swizzle.h"
#include "core/BackgroundTasksHelper.h"
#include "core/DateUtilities.h"
#include "core/EventManager.h"
#include "core/Guarded.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/ViewControllerUtilities.h"
#include "core/events/DeviceOrientationEvent.h"
#include "devtools/TovikDevToolManager.h"
#include "core/InternalPropertyCodes.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/Timer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/ProcessInfo.h"
#include "platform/ui/Application.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "recording/VideoRecorder.h"

namespace tovik {

namespace {

constexpr double kWaitForSessionSeconds = 0.5;
constexpr double kReturnFromInactiveCheckSeconds = 2.0;
constexpr double kDropConfigurationAfterIdleSeconds = 5.0;
constexpr double kEndBackgroundTaskAfterIdleSeconds = 15.0;
constexpr double kOrientationBackDateMs = 1500.0;
constexpr double kOrientationDebounceMs = 300.0;
constexpr double kEventMarkerPressSeconds = 6.0;
constexpr std::size_t kEventMarkerTouches = 2;
constexpr std::uint64_t kNoBackgroundTime = ~std::uint64_t{0};

std::uint64_t nowMilliseconds() { return DateUtilities::getCurrentTimeStampMilliseconds(); }

void sendLifecycle(const char* code) {
    TovikPrivate::mainInstance().sendSessionInternalPropertyValues({{InternalPropertyKey::AppLifecycle, code}});
}

std::int64_t maxBackgroundTime() {
    auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
    return configuration && configuration->baseConfig ? configuration->baseConfig->maxBackgroundTime : 0;
}

const void* sharedApplication() { return static_cast<const void*>(&platform::Application::shared()); }

}  // namespace

// ---- observers and manual lifecycle ------------------------------------------------------------------------

void TovikPrivate::initializeObservers() {
    guarded([&] {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!observerTokens_.empty()) return;  // already observing
        auto& center = platform::NotificationCenter::defaultCenter();
        auto observe = [&](const char* name, void (TovikPrivate::*handler)(), const void* object) {
            observerTokens_.push_back(center.addObserver(
                name, [handler](const platform::Notification&) { (TovikPrivate::mainInstance().*handler)(); }, object));
        };
        observe(platform::UIApplicationWillEnterForegroundNotification, &TovikPrivate::applicationWillEnterForeground,
                sharedApplication());
        observe(platform::UIApplicationDidBecomeActiveNotification, &TovikPrivate::applicationDidBecomeActive,
                sharedApplication());
        observe(platform::UIApplicationWillResignActiveNotification, &TovikPrivate::applicationWillResignActive,
                sharedApplication());
        observe(platform::UIApplicationDidEnterBackgroundNotification, &TovikPrivate::applicationDidEnterBackground,
                sharedApplication());
        observe(platform::UIApplicationWillTerminateNotification, &TovikPrivate::applicationWillTerminate,
                sharedApplication());
        observe(platform::UIApplicationDidChangeStatusBarOrientationNotification,
                &TovikPrivate::applicationDidChangeStatusBarOrientation, sharedApplication());
        observe(platform::NSProcessInfoPowerStateDidChangeNotification, &TovikPrivate::checkLowBatteryMode, nullptr);
    });
}

void TovikPrivate::removeLifecycleObserversIfNeeded() {
    guarded([&] {
        std::vector<std::uint64_t> tokens;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            tokens.swap(observerTokens_);
        }
        // In manual lifecycle mode nothing was registered, so there is nothing to remove.
        auto& center = platform::NotificationCenter::defaultCenter();
        for (auto token : tokens) center.removeObserver(token);
    });
}

void TovikPrivate::didFinishLaunchingWithOptions() { useManualLifecycleCallbacks_.store(true); }

void TovikPrivate::applicationWillEnterForegroundWithNotification(const platform::Notification*) {
    mainInstance().applicationWillEnterForeground();
}
void TovikPrivate::applicationDidBecomeActiveWithNotification(const platform::Notification*) {
    mainInstance().applicationDidBecomeActive();
}
void TovikPrivate::applicationWillResignActiveWithNotification(const platform::Notification*) {
    mainInstance().applicationWillResignActive();
}
void TovikPrivate::applicationDidEnterBackgroundWithNotification(const platform::Notification*) {
    mainInstance().applicationDidEnterBackground();
}

// ---- the handlers ---------------------------------------------------------------------------------------------

void TovikPrivate::applicationWillEnterForeground() {
    guarded([&] {
        sendLifecycle(AppLifecycleCode::WillEnterForeground);
        appWillEnterForeground_.store(true);
        if (appInBackground_.load()) {
            appInNotificationCenter_.store(false);
        } else {
            appInNotificationCenter_.store(!appInNotificationCenter_.load());
        }
        invalidateBackgroundIdleSessionTimer();
    });
}

void TovikPrivate::applicationDidBecomeActive() {
    guarded([&] {
        if (!keyWindowHooksInstalled_.load()) {
            // Only with a key window: set without one, shakes would never be recorded in this process.
            if (auto keyWindow = platform::Application::shared().keyWindow()) {
                UIWindowSwizzle::swizzle(*keyWindow);
                keyWindowHooksInstalled_.store(true);
                addEventMarkerGesture();
            }
        }

        appWillEnterForeground_.store(true);
        const bool fromBackground = appInBackground_.exchange(false);

        auto& config = SDKConfigManager::sharedInstance();
        if (!config.currentConfiguration() && createNewSessionAfterBackground_.load()) config.fetchSDKConfiguration();

        if (appInNotificationCenter_.load()) {
            if (!sendPageViewEvent_.load() && VideoRecorder::sharedInstance().recording()) {
                // The first return while recording only arms the page view; the next one counts.
                sendPageViewEvent_.store(true);
            } else {
                if (initialized()) {
                    platform::DispatchQueue::main()->after(kReturnFromInactiveCheckSeconds, [] {
                        TovikPrivate& self = TovikPrivate::mainInstance();
                        guarded([&] {
                            if (self.appInNotificationCenter()) {
                                sendLifecycle(AppLifecycleCode::InactiveAgain);
                                return;
                            }
                            self.sendPageViewEvent();
                            self.startOrResumeSessionForceNewSession(false);
                        });
                    });
                }
                invalidateBackgroundIdleSessionTimer();
                appInNotificationCenter_.store(false);
                sendPageViewEvent_.store(false);
            }
        } else {
            if (initialized()) {
                startOrResumeSessionForceNewSession(createNewSessionAfterBackground_.load());
                invalidateBackgroundIdleSessionTimer();
                if (fromBackground) sendPageViewEvent();
            }
            createNewSessionAfterBackground_.store(false);
            appInNotificationCenter_.store(false);
            sendPageViewEvent_.store(false);
        }

        auto& application = platform::Application::shared();
        const int orientation = application.statusBarOrientation();
        if (lastOrientation_.load() == platform::kInterfaceOrientationUnknown) lastOrientation_.store(orientation);
        bool wide = false;
        if (auto keyWindow = application.keyWindow()) {
            const auto frame = keyWindow->frame();
            wide = frame.size.width > frame.size.height;
        }
        if (orientation == platform::kInterfaceOrientationPortraitUpsideDown ||
            orientation == platform::kInterfaceOrientationLandscapeRight ||
            orientation == platform::kInterfaceOrientationLandscapeLeft || wide || orientation != lastOrientation_.load()) {
            sendDeviceOrientationEvent();
        }

        checkLowBatteryMode();
        sendLifecycle(AppLifecycleCode::DidBecomeActive);
    });
}

void TovikPrivate::applicationWillResignActive() {
    guarded([&] {
        appInNotificationCenter_.store(true);
        // Its name is not kept: the task ends when it expires.
        BackgroundTasksHelper::sharedInstance().startBackgroundTask();
        appWillEnterForeground_.store(false);
        if (auto session = SessionManager::sharedManager().currentSession()) {
            if (auto batch = session->eventMessage()) batch->addDeviceInfoEvent();
        }
        pauseSession();
        didCallStartSession_.store(false);
        didPause_.store(true);
        sendLifecycle(AppLifecycleCode::WillResignActive);
    });
}

void TovikPrivate::applicationDidEnterBackground() {
    guarded([&] {
        appWillEnterForeground_.store(false);
        appInBackground_.store(true);
        appInNotificationCenter_.store(false);
        didCallStartSession_.store(false);
        lastAppInBackgroundEventTime_.store(nowMilliseconds());
        if (initialized()) {
            guarded([&] {
                const std::string task = BackgroundTasksHelper::sharedInstance().startBackgroundTask();
                std::lock_guard<std::mutex> lock(mutex_);
                backgroundTaskId_ = task;
            });
            guarded([&] {
                if (!didPause_.load()) pauseSession();
                ScrollOffsetEventManager::sharedInstance().stopTimer();
                sendLifecycle(AppLifecycleCode::DidEnterBackground);
                // A timer still pending (a second did-enter-background without an activation) is
                // invalidated first: overwritten, it would still fire and end the new background stay.
                invalidateBackgroundIdleSessionTimer();
                const double seconds = static_cast<double>(std::max<std::int64_t>(maxBackgroundTime(), 0));
                auto timer = platform::Timer::scheduledTimer(
                    seconds, false, [](platform::Timer&) { TovikPrivate::mainInstance().backgroundIdleTimerAction(); },
                    platform::RunLoopMode::Common);
                std::lock_guard<std::mutex> lock(mutex_);
                backgroundIdleSessionTimer_ = std::move(timer);
            });
        }
        didPause_.store(false);
    });
}

void TovikPrivate::applicationWillTerminate() {
    guarded([&] {
        // Added to the session on this thread before it is archived: the usual asynchronous road would
        // land after the archive, or never.
        addSessionInternalPropertiesNow({{InternalPropertyKey::AppLifecycle, AppLifecycleCode::WillTerminate}});
        addSessionInternalPropertiesNow({{InternalPropertyKey::Reason, TerminationReasonCode::AppTerminating}});
        didCallStartSession_.store(false);
        SessionManager::sharedManager().endSessionWithPersist(true);
        invalidateBackgroundIdleSessionTimer();
    });
}

void TovikPrivate::applicationDidChangeStatusBarOrientation() {
    guarded([&] {
        if (appInBackground_.load() || appInNotificationCenter_.load()) return;
        sendDeviceOrientationEvent();
    });
}

// ---- background idle end ----------------------------------------------------------------------------------

void TovikPrivate::invalidateBackgroundIdleSessionTimer() {
    std::shared_ptr<platform::Timer> timer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        timer.swap(backgroundIdleSessionTimer_);
    }
    if (timer) timer->invalidate();
}

void TovikPrivate::backgroundIdleTimerAction() {
    guarded([&] {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            backgroundIdleSessionTimer_.reset();  // fired: nothing left to invalidate
        }
        const std::int64_t m = maxBackgroundTime();
        const std::uint64_t last = lastAppInBackgroundEventTime_.load();
        if (last != kNoBackgroundTime && m != 0) {
            const std::int64_t elapsedMs = static_cast<std::int64_t>(nowMilliseconds()) - static_cast<std::int64_t>(last);
            const std::int64_t elapsed = elapsedMs / 1000;  // whole seconds
            // A timer that fires much later (the app was suspended meanwhile) ends nothing here.
            if (static_cast<double>(m) * 1.1 > static_cast<double>(elapsed)) {
                SessionManager::sharedManager().endSessionAfterBackgroundIdle();
            }
        }
        createNewSessionAfterBackground_.store(true);

        platform::DispatchQueue::main()->after(kDropConfigurationAfterIdleSeconds, [] {
            guarded([] {
                if (!TovikPrivate::mainInstance().appWillEnterForeground()) SDKConfigManager::sharedInstance().invalidateCurrentConfig();
            });
        });
        platform::DispatchQueue::main()->after(kEndBackgroundTaskAfterIdleSeconds, [] {
            guarded([] {
                TovikPrivate& self = TovikPrivate::mainInstance();
                std::optional<std::string> task;
                {
                    std::lock_guard<std::mutex> lock(self.mutex_);
                    task = self.backgroundTaskId_;
                }
                if (task && !task->empty()) BackgroundTasksHelper::sharedInstance().endBackgroundTask(*task);
            });
        });
    });
}

// ---- page views and orientation ---------------------------------------------------------------------------

void TovikPrivate::sendPageViewEvent() {
    guarded([&] {
        if (!SessionManager::sharedManager().currentSession()) {
            // One wait at a time: several waiting page views would all record the same screen.
            if (pageViewWaiting_.exchange(true)) return;
            platform::DispatchQueue::main()->after(kWaitForSessionSeconds, [] {
                TovikPrivate& self = TovikPrivate::mainInstance();
                self.pageViewWaiting_.store(false);
                self.sendPageViewEvent();
            });
            return;
        }
        auto keyWindow = platform::Application::shared().keyWindow();
        if (!keyWindow) return;
        if (auto top = ViewControllerUtilities::topViewControllerFromBase(keyWindow->rootViewController())) {
            UIViewControllerSwizzle::addPageViewEvent(*top);
        }
    });
}

std::string TovikPrivate::deviceOrientationString(int statusBarOrientation) {
    switch (statusBarOrientation) {
        case platform::kInterfaceOrientationUnknown:
            return "UNKNOWN";
        case platform::kInterfaceOrientationPortraitUpsideDown:
            return "DOWN";
        case platform::kInterfaceOrientationLandscapeRight:
            return "RIGHT";
        case platform::kInterfaceOrientationLandscapeLeft:
            return "LEFT";
        default:
            return "PORTRAIT";
    }
}

void TovikPrivate::sendDeviceOrientationEvent() {
    guarded([&] {
        if (!SessionManager::sharedManager().currentSession()) {
            if (orientationWaiting_.exchange(true)) return;
            platform::DispatchQueue::main()->after(kWaitForSessionSeconds, [] {
                TovikPrivate& self = TovikPrivate::mainInstance();
                self.orientationWaiting_.store(false);
                self.sendDeviceOrientationEvent();
            });
            return;
        }
        const int orientation = platform::Application::shared().statusBarOrientation();
        lastOrientation_.store(orientation);
        double width = 0, height = 0;
        if (auto screen = platform::Screen::mainScreen()) {
            const auto bounds = screen->bounds();
            width = bounds.size.width;
            height = bounds.size.height;
        }
        // Stamped 1.5 s in the past; a second change within 300 ms of the last recorded one is dropped.
        const double t = DateUtilities::getCurrentTimeStamp() - kOrientationBackDateMs;
        const double sinceLast = std::trunc(t - static_cast<double>(lastDeviceOrientationEventTime_.load()));
        if (sinceLast < kOrientationDebounceMs) return;
        const auto stamp = static_cast<std::int64_t>(t);
        lastDeviceOrientationEventTime_.store(stamp);
        auto event = std::make_shared<DeviceOrientationEvent>(0, std::string(), stamp, width, height,
                                                              deviceOrientationString(orientation));
        EventManager::sharedManager().addEvent(event, stamp > 0 ? static_cast<std::uint64_t>(stamp) : 0);
    });
}

// ---- low-power mode ----------------------------------------------------------------------------------------

void TovikPrivate::checkLowBatteryMode() {
    guarded([&] {
        if (!platform::ProcessInfo::processInfo().isLowPowerModeEnabled()) {
            sendSessionInternalPropertyValues({{InternalPropertyKey::LowBatteryMode, false}});
            return;
        }
        auto& sessions = SessionManager::sharedManager();
        if (auto session = sessions.currentSession()) {
            if (auto batch = session->eventMessage()) batch->addDeviceInfoEvent();
        }
        pauseSession();
        didPause_.store(true);
        auto session = sessions.currentSession();
        if (!session) return;
        if (!session->didSendLowBatteryModeCustomEventIfNeeded()) {
            track("Video Recording Stopped", {{"Reason:", "Device in low battery mode."}});
            session->setDidSendLowBatteryModeCustomEventIfNeeded(true);
        }
        sendSessionInternalPropertyValues({{InternalPropertyKey::LowBatteryMode, true}});
    });
}

// ---- the developer gesture ---------------------------------------------------------------------------------

void TovikPrivate::addEventMarkerGesture() {
    guarded([&] {
        if (disableEventMarkerGesture_.load()) return;
        auto keyWindow = platform::Application::shared().keyWindow();
        if (!keyWindow) return;
        auto recognizer = std::make_shared<platform::LongPressGestureRecognizer>();
        recognizer->minimumPressDuration = kEventMarkerPressSeconds;
        recognizer->numberOfTouchesRequired = kEventMarkerTouches;
        recognizer->addTarget(nullptr, "eventMarkerGestureRecognizerAction:", [](platform::GestureRecognizer& r) {
            TovikPrivate::mainInstance().eventMarkerGestureRecognizerAction(r);
        });
        keyWindow->addGestureRecognizer(recognizer);
        std::lock_guard<std::mutex> lock(mutex_);
        eventMarkerGesture_ = std::move(recognizer);
    });
}

void TovikPrivate::eventMarkerGestureRecognizerAction(platform::GestureRecognizer& recognizer) {
    guarded([&] {
        if (recognizer.state() != platform::GestureRecognizerState::Began) return;
        if (disableEventMarkerGesture_.load()) return;
        TovikDevToolManager::sharedManager().showTovikToolAlert();
    });
}

}  // namespace tovik
