#pragma once
// A registry of named application background tasks ("com.background.process.task.<n>"), used from
// the main thread and from the completion threads of stitching and uploads (guarded by a mutex).
#include <map>
#include <mutex>
#include <string>

#include "platform/ui/Application.h"

namespace tovik {

class BackgroundTasksHelper {
public:
    static BackgroundTasksHelper& sharedInstance();

    // Begins a background task of the application and answers its name; "" when beginning it failed.
    // The name carries the number of tasks registered at that moment, or the next number not in use
    // when that name is still held by a running task.
    std::string startBackgroundTask();
    // Ends and forgets the task of that name; an unknown name is ignored.
    void endBackgroundTask(const std::string& name);

    bool isRegistered(const std::string& name) const;
    std::size_t registeredTaskCount() const;

    BackgroundTasksHelper() = default;

private:
    // A task's expiration: ends that task's own identifier and forgets its name if it still maps there.
    void handleExpiration(const std::string& name, platform::BackgroundTaskIdentifier identifier);

    mutable std::mutex mutex_;
    std::map<std::string, platform::BackgroundTaskIdentifier> allBackgroundTasks_;
};

}  // namespace tovik
