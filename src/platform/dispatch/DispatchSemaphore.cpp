#include "platform/dispatch/DispatchSemaphore.h"

#include <chrono>
#include <cmath>

#include "platform/dispatch/WorkerPool.h"

namespace tovik::platform {

DispatchSemaphore::DispatchSemaphore(long value) : value_(value < 0 ? 0 : value) {}

bool DispatchSemaphore::wait(double timeoutSeconds) {
    std::unique_lock lock(mutex_);
    if (value_ > 0) {
        --value_;
        return true;
    }
    if (timeoutSeconds == 0) return false;
    // A worker waiting here lets the pool lend a thread to the work that will signal it.
    WorkerPool::BlockingScope blocking;
    auto available = [this] { return value_ > 0; };
    if (timeoutSeconds < 0 || std::isnan(timeoutSeconds)) {
        cv_.wait(lock, available);
    } else {
        const auto timeout = std::chrono::duration<double>(std::min(timeoutSeconds, 1e9));
        if (!cv_.wait_for(lock, std::chrono::duration_cast<std::chrono::nanoseconds>(timeout), available))
            return false;
    }
    --value_;
    return true;
}

bool DispatchSemaphore::tryWait() {
    std::lock_guard lock(mutex_);
    if (value_ <= 0) return false;
    --value_;
    return true;
}

void DispatchSemaphore::signal() {
    // Notified under the lock: the waiter commonly destroys the semaphore as soon as it returns.
    std::lock_guard lock(mutex_);
    ++value_;
    cv_.notify_one();
}

}  // namespace tovik::platform
