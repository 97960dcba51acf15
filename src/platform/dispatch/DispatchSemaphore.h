#pragma once
#include "TovikSDK/TovikExport.h"
#include <condition_variable>
#include <mutex>

namespace tovik::platform {

// A counting semaphore. Waits use real time: semaphores guard work between threads, never
// simulated delays.
class TOVIK_EXPORT DispatchSemaphore {
public:
    // A negative starting value is taken as 0.
    explicit DispatchSemaphore(long value);
    // Waits until the count is positive, then takes one. A negative timeout waits forever.
    // Returns false when the timeout passed first.
    bool wait(double timeoutSeconds = -1.0);
    // Takes one without waiting; false when none is available.
    bool tryWait();
    void signal();

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long value_;
};

}  // namespace tovik::platform
