/*
 * Keeps the process-wide application state behind one recursive mutex and drives windows, events
 * and lifecycle notifications from it. Methods leave their locked section before posting a
 * notification or running an expiration handler, so observers can call back in from other threads
 * without deadlock. Touch and motion events enter through dispatchEvent, pass the method table and
 * reach sendEvent, which picks the windows or responder. Entering the background queues a timer
 * tagged with a generation number; later state changes raise the number, which turns an outdated
 * timer into a no-op.
 */
#include "platform/ui/Application.h"
#include "platform/ui/KeyboardManager.h"

#include <algorithm>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TerminationSignals.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

Class* Application::staticClass() {
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UIApplication", Responder::staticClass());
        // The method table entry calls the virtual sendEvent, so a C++ subclass override is
        // reached through it too.
        Runtime::addMethod(c, selectors::kSendEvent, Implementation::make<Event*>([](Object* self, Event* event) {
                               static_cast<Application*>(self)->sendEvent(event);
                           }));
        Runtime::registerClass("UITouchesEvent", Event::staticClass());
        return c;
    }();
    return cls;
}

Application& Application::shared() {
    static std::shared_ptr<Application>* app = [] {
        // The pointer is allocated and never deleted, so no static destructor ends the application
        // while other code still uses it at exit. Nothing called from this initialiser may call
        // shared() on the same thread, because the static is not ready yet.
        auto* made = new std::shared_ptr<Application>(std::make_shared<Application>());
        // From now on the system's stop signals reach the app as will-terminate.
        installTerminationSignalForwarding();
        return made;
    }();
    return **app;
}

Application::Application() { setClass(staticClass()); }

ApplicationState Application::applicationState() const {
    std::lock_guard lock(mutex_);
    return state_;
}

BackgroundTaskIdentifier Application::beginBackgroundTask(const std::string& name,
                                                          std::function<void()> expirationHandler) {
    std::lock_guard lock(mutex_);
    // Counting starts at 1, which keeps 0 free for kInvalidBackgroundTask.
    BackgroundTaskIdentifier id = nextTask_++;
    tasks_[id] = BackgroundTask{name, std::move(expirationHandler)};
    return id;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier) {
    std::lock_guard lock(mutex_);
    tasks_.erase(identifier);
}

double Application::backgroundTimeRemaining() const {
    std::lock_guard lock(mutex_);
    if (state_ != ApplicationState::Background) return 1.0e300;
    // With an allowance of 30, entered at uptime 100, the result is 18 at uptime 112 and 0 from
    // 130 on.
    double left = backgroundAllowance_ - (Clock::uptime() - backgroundEnteredUptime_);
    return left > 0 ? left : 0;
}

void Application::setBackgroundTimeAllowance(double seconds) {
    std::lock_guard lock(mutex_);
    // Negative values are ignored. enterBackground copies the allowance for its timer, so a new
    // value sets the timer's delay from the next stay on.
    if (seconds >= 0) backgroundAllowance_ = seconds;
}

void Application::expireBackgroundTasks() {
    // A copy is needed because handlers change tasks_ while this loop runs. Tasks begun by a
    // handler are not in the copy and stay open.
    std::vector<std::pair<BackgroundTaskIdentifier, std::function<void()>>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, task] : tasks_) handlers.emplace_back(id, task.expirationHandler);
    }
    // Handlers run outside the lock: they end their tasks (and may begin new ones).
    for (auto& [id, handler] : handlers)
        if (handler) handler();
    std::lock_guard lock(mutex_);
    // Erasing an identifier its handler has already ended does nothing.
    for (auto& [id, handler] : handlers) tasks_.erase(id);
}

void Application::expireBackgroundTask(BackgroundTaskIdentifier identifier) {
    std::function<void()> handler;
    {
        std::lock_guard lock(mutex_);
        auto it = tasks_.find(identifier);
        if (it == tasks_.end()) return;
        // The handler is copied out, since running it may erase the map entry that holds it.
        handler = it->second.expirationHandler;
    }
    if (handler) handler();
    std::lock_guard lock(mutex_);
    tasks_.erase(identifier);
}

std::map<BackgroundTaskIdentifier, std::string> Application::openBackgroundTasks() const {
    std::lock_guard lock(mutex_);
    std::map<BackgroundTaskIdentifier, std::string> out;
    for (auto& [id, task] : tasks_) out[id] = task.name;
    return out;
}

void Application::resetForTesting() {
    std::lock_guard lock(mutex_);
    state_ = ApplicationState::Active;
    tasks_.clear();
    backgroundAllowance_ = 30;
    // Makes a timer left from an earlier background stay return without effect. nextTask_ is not
    // reset, so identifiers stay unique across resets.
    ++backgroundGeneration_;
    windows_.clear();
    keyWindow_.reset();
    orientation_ = kInterfaceOrientationPortrait;
    if (touchesEvent_) touchesEvent_->removeAllTouches();
}

// ---- windows ----

std::vector<std::shared_ptr<Window>> Application::windows() const {
    std::lock_guard lock(mutex_);
    std::vector<std::shared_ptr<Window>> out;
    for (auto& w : windows_)
        if (auto s = w.lock()) out.push_back(s);
    // The sort must be stable to keep the order of showing within a level: A, B, C with levels 0,
    // 1, 0 come out as A, C, B.
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a->windowLevel() < b->windowLevel(); });
    return out;
}

std::shared_ptr<Window> Application::keyWindow() const {
    std::lock_guard lock(mutex_);
    return keyWindow_.lock();
}

void Application::setKeyWindow(const std::shared_ptr<Window>& window) {
    std::lock_guard lock(mutex_);
    // Held weakly, so being key does not keep a window alive; a null window clears it.
    keyWindow_ = window;
}

void Application::addWindow(const std::shared_ptr<Window>& window) {
    std::lock_guard lock(mutex_);
    // Dead entries are swept on each add, which keeps the list from growing. A window already
    // listed keeps its place.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [](const auto& w) { return w.expired(); }),
                   windows_.end());
    for (auto& w : windows_)
        if (w.lock() == window) return;
    windows_.push_back(window);
}

void Application::removeWindow(const Window* window) {
    std::lock_guard lock(mutex_);
    // A window in its own destructor can no longer be locked, but its entry counts as expired and
    // goes as well. The raw pointer is only compared, never dereferenced.
    windows_.erase(std::remove_if(windows_.begin(), windows_.end(),
                                  [&](const auto& w) { return w.expired() || w.lock().get() == window; }),
                   windows_.end());
    if (keyWindow_.lock().get() == window) keyWindow_.reset();
}

// ---- events ----

std::shared_ptr<Event> Application::touchesEvent() {
    std::lock_guard lock(mutex_);
    // Created on first use under the lock, so two threads cannot make two events.
    if (!touchesEvent_) {
        touchesEvent_ = std::make_shared<Event>(EventType::Touches);
        touchesEvent_->setClass(Runtime::classNamed("UITouchesEvent"));
    }
    return touchesEvent_;
}

// Going through the table lets a replaced sendEvent: implementation see the event; a direct
// sendEvent call bypasses it.
void Application::dispatchEvent(Event* event) { Runtime::send(this, selectors::kSendEvent, event); }

void Application::sendEvent(Event* event) {
    if (!event) return;
    if (event->type() == EventType::Touches) {
        // The keyboard manager gets the event before any window does.
        KeyboardManager::sharedManager().handleEvent(event);
        // Windows are gathered first so that each gets the event once, even with several touches
        // in it. The shared pointers keep them alive during delivery, and touches without a window
        // are skipped.
        std::vector<std::shared_ptr<Window>> targets;
        for (auto& t : event->allTouches())
            if (auto w = t->window(); w && std::find(targets.begin(), targets.end(), w) == targets.end()) targets.push_back(w);
        for (auto& w : targets) w->sendEvent(event);
    } else if (event->type() == EventType::Motion) {
        auto key = keyWindow();
        // Without a key window a motion event is dropped.
        if (!key) return;
        std::shared_ptr<Responder> target = key->firstResponder();
        if (!target) target = key;
        target->dispatchMotionEnded(event->subtype(), event);
    }
}

// ---- orientation ----

int Application::statusBarOrientation() const {
    std::lock_guard lock(mutex_);
    return orientation_;
}

void Application::setStatusBarOrientation(int orientation) {
    if (orientation < 0 || orientation > 4) return;
    int old;
    {
        std::lock_guard lock(mutex_);
        old = orientation_;
        // Setting the current orientation again changes nothing and posts nothing.
        if (old == orientation) return;
        orientation_ = orientation;
    }
    auto landscape = [](int o) { return o == kInterfaceOrientationLandscapeLeft || o == kInterfaceOrientationLandscapeRight; };
    if (landscape(old) != landscape(orientation)) {
        if (auto screen = Screen::mainScreen()) {
            Rect oldBounds = screen->bounds();
            bool wantLandscape = landscape(orientation);
            bool isLandscape = oldBounds.size.width > oldBounds.size.height;
            // The bounds swap only if their shape disagrees with the new orientation: 390 by 844
            // becomes 844 by 390, while a screen that is already wide stays as it is.
            if (wantLandscape != isLandscape) {
                Rect nb(0, 0, oldBounds.size.height, oldBounds.size.width);
                screen->setBounds(nb);
                // The screen has its new bounds by now, so full-screen windows are recognised by
                // the saved old size. Windows of other sizes keep their frames.
                for (auto& w : windows())
                    if (w->frame().size == oldBounds.size) w->setFrame(nb);
            }
        }
    }
    post(UIApplicationDidChangeStatusBarOrientationNotification);
}

// ---- lifecycle ----

void Application::post(const char* name) {
    NotificationCenter::defaultCenter().post(name, static_cast<const void*>(this));
}

void Application::launch() {
    {
        std::lock_guard lock(mutex_);
        // The state starts out as Active, and becomeActive returns early in that state, so without
        // this step launching would post nothing.
        state_ = ApplicationState::Inactive;
    }
    becomeActive();
}

void Application::resignActive() {
    if (applicationState() != ApplicationState::Active) return;
    // Posted before the state changes, so observers still read Active.
    post(UIApplicationWillResignActiveNotification);
    std::lock_guard lock(mutex_);
    state_ = ApplicationState::Inactive;
}

void Application::becomeActive() {
    {
        std::lock_guard lock(mutex_);
        if (state_ == ApplicationState::Active) return;
        state_ = ApplicationState::Active;
        ++backgroundGeneration_;
    }
    post(UIApplicationDidBecomeActiveNotification);
}

void Application::enterBackground() {
    if (applicationState() == ApplicationState::Background) return;
    // Does nothing when already inactive, so will-resign-active is not posted twice.
    resignActive();
    unsigned long generation;
    double allowance;
    {
        std::lock_guard lock(mutex_);
        state_ = ApplicationState::Background;
        backgroundEnteredUptime_ = Clock::uptime();
        // Starting from 0, the first stay gets 1, returning raises it to 2 and then 3, and the
        // next stay gets 4. The first timer then finds 4 instead of 1 and leaves the new stay's
        // tasks alone.
        generation = ++backgroundGeneration_;
        allowance = backgroundAllowance_;
    }
    post(UIApplicationDidEnterBackgroundNotification);
    // When the allowance runs out while still in this same stay in the background, open tasks expire.
    DispatchQueue::main()->after(allowance, [this, generation] {
        {
            std::lock_guard lock(mutex_);
            // Both tests run under the lock, which is released before the handlers run.
            if (state_ != ApplicationState::Background || backgroundGeneration_ != generation) return;
        }
        expireBackgroundTasks();
    });
}

void Application::enterForeground() {
    if (applicationState() != ApplicationState::Background) return;
    post(UIApplicationWillEnterForegroundNotification);
    {
        std::lock_guard lock(mutex_);
        // becomeActive accepts this state and makes the final step to Active itself.
        state_ = ApplicationState::Inactive;
        ++backgroundGeneration_;
    }
    becomeActive();
}

// Only posts the notification; the state, windows and open tasks stay unchanged.
void Application::terminate() { post(UIApplicationWillTerminateNotification); }

}  // namespace tovik::platform
