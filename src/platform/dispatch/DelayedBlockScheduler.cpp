#include "platform/dispatch/DelayedBlockScheduler.h"

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"

namespace tovik::platform {

DelayedBlockScheduler& DelayedBlockScheduler::shared() {
    static DelayedBlockScheduler* scheduler = new DelayedBlockScheduler();  // leaked with its thread
    return *scheduler;
}

DelayedBlockScheduler::DelayedBlockScheduler() {
    Clock::addChangeListener([this] {
        std::lock_guard lock(mutex_);
        ++generation_;
        cv_.notify_all();
    });
}

void DelayedBlockScheduler::schedule(double seconds, std::shared_ptr<DispatchQueue> queue,
                                     std::function<void()> block) {
    if (!queue || !block) return;
    if (std::isnan(seconds) || seconds < 0) seconds = 0;
    if (seconds > 1e12) seconds = 1e12;  // "never" still orders after everything else
    const double due = Clock::uptime() + seconds;
    std::lock_guard lock(mutex_);
    entries_.emplace(std::make_pair(due, nextSequence_++), Entry{std::move(queue), std::move(block)});
    ++generation_;
    if (!started_) {
        started_ = true;
        std::thread([this] { threadLoop(); }).detach();
    }
    cv_.notify_all();
}

std::optional<double> DelayedBlockScheduler::nextDueTime(double after) const {
    std::lock_guard lock(mutex_);
    auto it = entries_.upper_bound(std::make_pair(after, UINT64_MAX));
    if (it == entries_.end()) return std::nullopt;
    return it->first.first;
}

bool DelayedBlockScheduler::hasDue(double now) const {
    std::lock_guard lock(mutex_);
    return !entries_.empty() && entries_.begin()->first.first <= now;
}

void DelayedBlockScheduler::threadLoop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const std::uint64_t seen = generation_;
        auto clock = Clock::current();
        const double now = clock->uptimeSeconds();
        // Hand over what is due. async() only queues the block, so it is safe under our lock; hasDue()
        // takes the lock too, so nobody sees the block neither here nor outstanding in the pool.
        while (!entries_.empty() && entries_.begin()->first.first <= now) {
            auto node = entries_.extract(entries_.begin());
            node.mapped().queue->async(std::move(node.mapped().block));
        }
        auto changed = [&] { return generation_ != seen; };
        if (entries_.empty() || clock->isManual()) {
            // A manual clock only moves through advance(), which notifies; the bound is defensive.
            cv_.wait_for(lock, std::chrono::seconds(1), changed);
        } else {
            const double delay = entries_.begin()->first.first - now;
            cv_.wait_for(lock, std::chrono::duration<double>(std::min(delay, 3600.0)), changed);
        }
    }
}

}  // namespace tovik::platform
