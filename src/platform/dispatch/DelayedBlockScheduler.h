#pragma once
// Internal to the dispatch module: runs background queues' after() blocks. One thread waits on the
// platform clock (real time for the system clock; clock-change notifications for a manual clock)
// and hands each due block to its queue, in due order (first scheduled first for equal times).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace tovik::platform {

class DispatchQueue;

class DelayedBlockScheduler {
public:
    static DelayedBlockScheduler& shared();

    void schedule(double seconds, std::shared_ptr<DispatchQueue> queue, std::function<void()> block);
    // Earliest due uptime strictly after `after` (nullopt: none).
    std::optional<double> nextDueTime(double after) const;
    // True when a block is due at `now` but not yet handed to its queue.
    bool hasDue(double now) const;

private:
    DelayedBlockScheduler();
    void threadLoop();

    struct Entry {
        std::shared_ptr<DispatchQueue> queue;
        std::function<void()> block;
    };
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    std::map<std::pair<double, std::uint64_t>, Entry> entries_;
    std::uint64_t nextSequence_ = 0;
    std::uint64_t generation_ = 0;
    bool started_ = false;
};

}  // namespace tovik::platform
