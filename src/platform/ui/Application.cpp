#include "platform/ui/Application.h"

#include "platform/dispatch/Clock.h"
#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* Application::staticClass() {
    static Class* cls = Runtime::registerClass("UIApplication", Responder::staticClass());
    return cls;
}

Application& Application::shared() {
    static std::shared_ptr<Application>* app = new std::shared_ptr<Application>(std::make_shared<Application>());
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
    double left = backgroundAllowance_ - (Clock::uptime() - backgroundEnteredUptime_);
    return left > 0 ? left : 0;
}

void Application::setBackgroundTimeAllowance(double seconds) {
    std::lock_guard lock(mutex_);
    if (seconds >= 0) backgroundAllowance_ = seconds;
}

void Application::expireBackgroundTasks() {
    std::vector<std::pair<BackgroundTaskIdentifier, std::function<void()>>> handlers;
    {
        std::lock_guard lock(mutex_);
        for (auto& [id, task] : tasks_) handlers.emplace_back(id, task.expirationHandler);
    }
    // Handlers run outside the lock: they end their tasks (and may begin new ones).
    for (auto& [id, handler] : handlers)
        if (handler) handler();
    std::lock_guard lock(mutex_);
    for (auto& [id, handler] : handlers) tasks_.erase(id);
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
}

}  // namespace tovik::platform
