#pragma once
// Internal to the dispatch module: the one bounded thread pool every non-main queue runs on.
//
// It keeps at most workerLimit() threads (max(4, hardware threads)), started on demand. While a
// worker is blocked waiting for other queued work (a sync call, a semaphore wait) the pool may add
// a temporary thread so that the work it waits for can still run; those threads leave once the
// blocked workers resume. The pool is never destroyed: blocks may still run while the process exits.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

namespace tovik::platform {

class WorkerPool {
public:
    static WorkerPool& shared();

    void submit(std::function<void()> task);

    std::size_t workerLimit() const { return limit_; }
    // Threads alive now (started on demand, so at most workerLimit() plus one per blocked worker).
    std::size_t threadCount() const;
    // The most threads alive at once since the process started.
    std::size_t peakThreadCount() const;
    static bool isWorkerThread();

    // Blocks accepted by background queues and not finished yet (queued or running). The main run
    // loop's simulated-time pumps wait for them before moving the manual clock on.
    void blockAccepted() { outstanding_.fetch_add(1, std::memory_order_acq_rel); }
    void blockFinished() { outstanding_.fetch_sub(1, std::memory_order_acq_rel); }
    long outstandingBlocks() const { return outstanding_.load(std::memory_order_acquire); }

    // Marks the calling thread, when it is a worker, as blocked for the scope's lifetime.
    class BlockingScope {
    public:
        BlockingScope();
        ~BlockingScope();
        BlockingScope(const BlockingScope&) = delete;
        BlockingScope& operator=(const BlockingScope&) = delete;

    private:
        bool active_;
    };

private:
    WorkerPool();
    void spawnLocked();
    void workerLoop();
    std::size_t capacityLocked() const;

    const std::size_t limit_;
    const std::size_t hardLimit_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    std::size_t threads_ = 0;
    std::size_t idle_ = 0;
    std::size_t blocked_ = 0;
    std::size_t peak_ = 0;
    std::atomic<long> outstanding_{0};
};

}  // namespace tovik::platform
