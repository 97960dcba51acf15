/*
 * Runs submitted tasks on detached threads that take them from one queue; a single mutex guards
 * the queue and the thread counters. submit() starts a thread when the idle ones cannot cover the
 * queue, and wakes an idle one if there is any. A BlockingScope raises the allowed thread count
 * while a worker waits, and workers check that count between tasks and leave when there are too
 * many.
 */
#include "platform/dispatch/WorkerPool.h"

#include <algorithm>
#include <thread>

namespace tovik::platform {

namespace {
thread_local bool tIsWorker = false;
}

WorkerPool& WorkerPool::shared() {
    static WorkerPool* pool = new WorkerPool();  // leaked: workers outlive static destruction
    return *pool;
}

WorkerPool::WorkerPool()
    : limit_(std::max<std::size_t>(4, std::thread::hardware_concurrency())),
      hardLimit_(std::max<std::size_t>(64, limit_ * 4)) {}

bool WorkerPool::isWorkerThread() { return tIsWorker; }

std::size_t WorkerPool::threadCount() const {
    std::lock_guard lock(mutex_);
    return threads_;
}

std::size_t WorkerPool::peakThreadCount() const {
    std::lock_guard lock(mutex_);
    return peak_;
}

// With limit_ 8 and hardLimit_ 64, 3 blocked workers allow 11 threads and 60 allow 64.
std::size_t WorkerPool::capacityLocked() const { return std::min(hardLimit_, limit_ + blocked_); }

void WorkerPool::spawnLocked() {
    ++threads_;
    peak_ = std::max(peak_, threads_);
    std::thread([this] { workerLoop(); }).detach();
}

void WorkerPool::submit(std::function<void()> task) {
    std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    // A woken worker counts as idle until it has the mutex back, so testing idle_ for 0 would miss
    // a second task meant for the same sleeper.
    if (tasks_.size() > idle_ && threads_ < capacityLocked()) spawnLocked();
    if (idle_ > 0) cv_.notify_one();
}

void WorkerPool::workerLoop() {
    tIsWorker = true;
    std::unique_lock lock(mutex_);
    for (;;) {
        while (tasks_.empty()) {
            if (threads_ > capacityLocked()) {
                --threads_;
                return;
            }
            ++idle_;
            cv_.wait(lock);
            --idle_;
        }
        if (threads_ > capacityLocked()) {  // a temporary thread leaves once it is not needed
            --threads_;
            // This thread may have used up the wake-up meant for the queued task, so it passes it
            // on.
            if (!tasks_.empty() && idle_ > 0) cv_.notify_one();
            return;
        }
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;  // captured state is released outside the lock
        lock.lock();
    }
}

WorkerPool::BlockingScope::BlockingScope() : active_(WorkerPool::isWorkerThread()) {
    if (!active_) return;
    auto& pool = WorkerPool::shared();
    std::lock_guard lock(pool.mutex_);
    ++pool.blocked_;
    // The queued task may be the one this worker is about to wait for, and there may be no later
    // submit() to start a thread for it.
    if (pool.tasks_.size() > pool.idle_ && pool.threads_ < pool.capacityLocked()) pool.spawnLocked();
}

WorkerPool::BlockingScope::~BlockingScope() {
    if (!active_) return;
    auto& pool = WorkerPool::shared();
    std::lock_guard lock(pool.mutex_);
    --pool.blocked_;
    if (pool.threads_ > pool.capacityLocked()) pool.cv_.notify_all();  // let idle extras leave
}

}  // namespace tovik::platform
