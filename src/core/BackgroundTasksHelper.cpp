/*
 * Keeps track of background tasks by name so that a caller can end one later without knowing its
 * platform identifier. A task leaves the registry either through endBackgroundTask or through its
 * expiration handler, and both paths look it up under the same mutex.
 */
#include "core/BackgroundTasksHelper.h"

#include <memory>

#include "platform/foundation/Exception.h"
#include "platform/logging/Log.h"

namespace tovik {

using platform::Application;
using platform::BackgroundTaskIdentifier;
using platform::kInvalidBackgroundTask;

BackgroundTasksHelper& BackgroundTasksHelper::sharedInstance() {
    // Allocated once and not destroyed, so expiration handlers that captured it stay valid even
    // during process exit.
    static BackgroundTasksHelper* instance = new BackgroundTasksHelper();
    return *instance;
}

std::string BackgroundTasksHelper::startBackgroundTask() {
    std::string name;
    // Shared because the handler has to be built before the platform returns the identifier it
    // will need.
    auto identifier = std::make_shared<BackgroundTaskIdentifier>(kInvalidBackgroundTask);
    std::lock_guard lock(mutex_);
    // Two running tasks never share a name: sharing one would lose the older identifier and let its
    // owner end the newer task.
    for (unsigned long n = allBackgroundTasks_.size();; ++n) {
        // The count is only a starting point. With tasks 0, 1 and 2 begun and 0 ended, two remain,
        // name 2 is still held, and the new task gets 3.
        name = "com.background.process.task." + std::to_string(n);
        if (!allBackgroundTasks_.count(name)) break;
    }
    try {
        // The handler holds its own copy of the identifier, written and read under the mutex.
        *identifier = Application::shared().beginBackgroundTask(name, [this, name, identifier] {
            BackgroundTaskIdentifier own;
            {
                // Waits until startBackgroundTask has released the mutex, so the identifier and
                // the registry entry are already written when this handler runs on another thread.
                std::lock_guard guard(mutex_);
                own = *identifier;
                *identifier = kInvalidBackgroundTask;
            }
            handleExpiration(name, own);
        });
    } catch (const platform::Exception& e) {
        platform::Log::logger()->error("could not begin a background task: {}", e.reason());
        return "";
    }
    if (*identifier == kInvalidBackgroundTask) return "";
    allBackgroundTasks_[name] = *identifier;
    return name;
}

void BackgroundTasksHelper::endBackgroundTask(const std::string& name) {
    BackgroundTaskIdentifier identifier;
    {
        std::lock_guard lock(mutex_);
        auto it = allBackgroundTasks_.find(name);
        if (it == allBackgroundTasks_.end()) return;
        identifier = it->second;
        // Erased under the lock before the task is ended, so a second call with the same name
        // finds nothing and returns.
        allBackgroundTasks_.erase(it);
    }
    Application::shared().endBackgroundTask(identifier);
}

void BackgroundTasksHelper::handleExpiration(const std::string& name, BackgroundTaskIdentifier identifier) {
    if (identifier != kInvalidBackgroundTask) Application::shared().endBackgroundTask(identifier);
    std::lock_guard lock(mutex_);
    auto it = allBackgroundTasks_.find(name);
    // The name may have been given to a newer task in the meantime; comparing identifiers keeps
    // that task's entry.
    if (it != allBackgroundTasks_.end() && it->second == identifier) allBackgroundTasks_.erase(it);
}

bool BackgroundTasksHelper::isRegistered(const std::string& name) const {
    std::lock_guard lock(mutex_);
    return allBackgroundTasks_.count(name) != 0;
}

std::size_t BackgroundTasksHelper::registeredTaskCount() const {
    std::lock_guard lock(mutex_);
    return allBackgroundTasks_.size();
}

}  // namespace tovik
