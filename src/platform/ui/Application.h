#pragma once
// The application object: state, windows and the key window, status-bar orientation, background
// tasks, event delivery (`sendEvent:` through the method table) and a driver that plays the lifecycle
// in the platform's order, posting its notifications on the default notification centre with the
// shared application as the object (`static_cast<const void*>(&Application::shared())`).
#include "TovikSDK/TovikExport.h"
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Responder.h"

namespace tovik::platform {

class Window;
class Event;

enum class ApplicationState { Active = 0, Inactive = 1, Background = 2 };

// Status-bar orientations, as numbered by the platform.
inline constexpr int kInterfaceOrientationUnknown = 0;
inline constexpr int kInterfaceOrientationPortrait = 1;
inline constexpr int kInterfaceOrientationPortraitUpsideDown = 2;
inline constexpr int kInterfaceOrientationLandscapeRight = 3;
inline constexpr int kInterfaceOrientationLandscapeLeft = 4;

using BackgroundTaskIdentifier = unsigned long;
inline constexpr BackgroundTaskIdentifier kInvalidBackgroundTask = 0;

class TOVIK_EXPORT Application : public Responder {
public:
    static Class* staticClass();
    // The one application of the process (created on first use, never destroyed).
    static Application& shared();

    ApplicationState applicationState() const;

    // ---- windows ----
    // The windows made visible and still alive, ordered by window level (then by when they were shown).
    std::vector<std::shared_ptr<Window>> windows() const;
    std::shared_ptr<Window> keyWindow() const;
    void setKeyWindow(const std::shared_ptr<Window>& window);
    // Called by a window when it becomes visible.
    void addWindow(const std::shared_ptr<Window>& window);
    void removeWindow(const Window* window);

    // ---- events ----
    // The platform's own `sendEvent:` (what the method table calls): touches go to their windows (and
    // from there to their views), motion events to the key window's first responder, else the key
    // window, and up the responder chain from there.
    virtual void sendEvent(Event* event);
    // Calls `sendEvent:` through the method table, as the platform's event source does.
    void dispatchEvent(Event* event);
    // The one touches event the application reuses for every touch event (class "UITouchesEvent").
    std::shared_ptr<Event> touchesEvent();

    // ---- status-bar orientation (0 to 4) ----
    int statusBarOrientation() const;
    // Changes the orientation and posts UIApplicationDidChangeStatusBarOrientationNotification. Between
    // portrait and landscape the main screen's bounds swap and full-screen windows follow them.
    void setStatusBarOrientation(int orientation);

    // ---- lifecycle driver (main thread), in the platform's order ----
    // Launch: inactive, then active (did-become-active).
    void launch();
    // Active -> inactive (will-resign-active is posted while still active).
    void resignActive();
    // Inactive -> active (did-become-active is posted once active).
    void becomeActive();
    // Active or inactive -> background (resigning first when active); did-enter-background is posted
    // once in the background, and the background time allowance starts.
    void enterBackground();
    // Background -> inactive (will-enter-foreground posted while still in the background) -> active.
    void enterForeground();
    // Posts will-terminate. SIGTERM and SIGINT do this on the main run loop, then end the process by
    // the signal (TerminationSignals.h).
    void terminate();

    // ---- background tasks (thread-safe) ----
    // Begins a task; `expirationHandler` runs on the main thread when the background time runs out
    // while the task is still open. Identifiers start at 1 and are never reused.
    BackgroundTaskIdentifier beginBackgroundTask(const std::string& name, std::function<void()> expirationHandler);
    // Ends a task; unknown or already ended identifiers are ignored.
    void endBackgroundTask(BackgroundTaskIdentifier identifier);
    // Seconds left before the open tasks expire: a very large number while not in the background.
    double backgroundTimeRemaining() const;
    // How long the app may run in the background before open tasks expire (default 30 s).
    void setBackgroundTimeAllowance(double seconds);
    // Runs the expiration handler of every open task (on the calling thread, which should be the main
    // one), as the platform does when the background time is over. A task whose handler does not end
    // it is ended afterwards.
    void expireBackgroundTasks();
    // Runs the expiration handler of one open task (as when only that task runs out of time); the
    // task is ended afterwards. Unknown identifiers are ignored.
    void expireBackgroundTask(BackgroundTaskIdentifier identifier);
    // Open tasks (identifier -> name), for tests.
    std::map<BackgroundTaskIdentifier, std::string> openBackgroundTasks() const;

    // Puts the application back as a fresh launch would leave it (active, portrait, no windows, no
    // background tasks). For tests.
    TOVIK_INTREE_ONLY void resetForTesting();

    Application();  // use shared()

    std::shared_ptr<Responder> nextResponder() const override { return nullptr; }

private:
    void post(const char* name);
    struct BackgroundTask {
        std::string name;
        std::function<void()> expirationHandler;
    };
    mutable std::recursive_mutex mutex_;
    ApplicationState state_ = ApplicationState::Active;
    std::map<BackgroundTaskIdentifier, BackgroundTask> tasks_;
    BackgroundTaskIdentifier nextTask_ = 1;
    double backgroundAllowance_ = 30;
    double backgroundEnteredUptime_ = 0;
    unsigned long backgroundGeneration_ = 0;
    std::vector<std::weak_ptr<Window>> windows_;
    std::weak_ptr<Window> keyWindow_;
    std::shared_ptr<Event> touchesEvent_;
    int orientation_ = kInterfaceOrientationPortrait;
};

}  // namespace tovik::platform
