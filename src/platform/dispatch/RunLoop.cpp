#include "platform/dispatch/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <limits>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/dispatch/BlockInvoker.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DelayedBlockScheduler.h"
#include "platform/dispatch/Timer.h"
#include "platform/dispatch/TimerState.h"
#include "platform/dispatch/WorkerPool.h"

namespace tovik::platform {

namespace {

// Rounds of work at one instant before a pump moves on (a block that re-queues itself forever
// must not hang the pump).
constexpr int kMaxPassesPerInstant = 1000;
// Wall time a simulated-time pump waits, at each instant, for background work to finish.
constexpr auto kSettleWallLimit = std::chrono::seconds(10);
// Seconds by which a due time may miss the end of a simulated window through rounding.
constexpr double kWindowTolerance = 1e-9;
// How often a waiting pump polls a runUntil() predicate.
constexpr double kPredicatePollSeconds = 0.002;

double sanitizedSeconds(double seconds) {
    if (std::isnan(seconds) || seconds < 0) return 0;
    return std::min(seconds, 1e12);
}

}  // namespace

struct RunLoop::Impl {
    std::mutex mutex;
    std::condition_variable cv;
    std::atomic<std::thread::id> mainThread{std::this_thread::get_id()};
    std::atomic<RunLoopMode> mode{RunLoopMode::Default};

    std::deque<std::function<void()>> blocks;
    std::map<std::pair<double, std::uint64_t>, std::function<void()>> delayed;
    std::vector<std::shared_ptr<Timer>> timers;
    std::uint64_t generation = 0;  // bumped by every wake-up
    int runDepth = 0;
    bool stopRequested = false;

    // --- helpers; the mutex is NOT held on entry unless the name ends in Locked ---

    bool timerEligibleLocked(Timer::State& s, double now, std::uint64_t sequenceLimit, unsigned modeBit) {
        return s.valid && s.firingDepth == 0 && (s.modes & modeBit) && s.fireTime <= now &&
               s.sequence < sequenceLimit;
    }

    static unsigned currentModeBit(RunLoopMode m) {
        return m == RunLoopMode::Tracking ? kTimerModeTracking : kTimerModeDefault;
    }

    // Runs the blocks queued when it started (later ones wait for the next round).
    bool runQueuedBlocks() {
        std::size_t count;
        {
            std::lock_guard lock(mutex);
            count = blocks.size();
        }
        bool ran = false;
        for (std::size_t i = 0; i < count; ++i) {
            std::function<void()> block;
            {
                std::lock_guard lock(mutex);
                if (blocks.empty()) break;
                block = std::move(blocks.front());
                blocks.pop_front();
            }
            BlockInvoker::invoke(block, "the main run loop");
            ran = true;
        }
        return ran;
    }

    // Fires delayed blocks and timers due now that were scheduled before `sequenceLimit`, earliest
    // due first (first scheduled first for equal times).
    bool fireDueItems(std::uint64_t sequenceLimit) {
        bool fired = false;
        for (;;) {
            const double now = Clock::uptime();
            const unsigned modeBit = currentModeBit(mode.load());
            std::function<void()> block;
            std::shared_ptr<Timer> timer;
            std::vector<std::shared_ptr<Timer>> pruned;  // released outside the lock
            {
                std::lock_guard lock(mutex);
                double bestDue = std::numeric_limits<double>::infinity();
                std::uint64_t bestSequence = std::numeric_limits<std::uint64_t>::max();
                auto delayedIt = delayed.end();
                for (auto it = delayed.begin(); it != delayed.end(); ++it) {
                    if (it->first.first > now) break;
                    if (it->first.second < sequenceLimit) {
                        delayedIt = it;
                        bestDue = it->first.first;
                        bestSequence = it->first.second;
                        break;
                    }
                }
                for (auto it = timers.begin(); it != timers.end();) {
                    auto& s = *(*it)->state();
                    std::lock_guard stateLock(s.mutex);
                    if (!s.valid) {
                        pruned.push_back(std::move(*it));
                        it = timers.erase(it);
                        continue;
                    }
                    if (timerEligibleLocked(s, now, sequenceLimit, modeBit) &&
                        (s.fireTime < bestDue || (s.fireTime == bestDue && s.sequence < bestSequence))) {
                        bestDue = s.fireTime;
                        bestSequence = s.sequence;
                        timer = *it;
                    }
                    ++it;
                }
                if (!timer && delayedIt != delayed.end()) {
                    block = std::move(delayedIt->second);
                    delayed.erase(delayedIt);
                }
            }
            if (timer) {
                fireScheduledTimer(timer, now);
            } else if (block) {
                BlockInvoker::invoke(block, "the main run loop");
            } else {
                return fired;
            }
            fired = true;
        }
    }

    void fireScheduledTimer(const std::shared_ptr<Timer>& timer, double now) {
        auto& s = *timer->state();
        {
            std::lock_guard lock(s.mutex);
            if (!s.valid || s.firingDepth > 0 || !s.block) return;
            ++s.firingDepth;
            if (s.repeats) {
                // Next firing on the timer's own grid after now: missed firings are skipped.
                double k = std::floor((std::max(now, s.fireTime) - s.anchor) / s.interval) + 1;
                double next = s.anchor + k * s.interval;
                while (next <= now || next <= s.fireTime) next = s.anchor + (++k) * s.interval;
                s.fireTime = next;
                s.sequence = nextScheduleSequence();
            }
        }
        BlockInvoker::invoke([&] { s.block(*timer); }, "a timer");
        Timer::Block doomed;
        std::lock_guard lock(s.mutex);
        --s.firingDepth;
        if (!s.repeats) s.valid = false;
        if (!s.valid && s.firingDepth == 0) doomed = std::move(s.block);
    }

    // Everything ready now, round after round, until a round finds nothing. Returns false when it
    // gave up because work kept coming (a block that re-queues itself forever).
    bool processReady() {
        for (int pass = 0; pass < kMaxPassesPerInstant; ++pass) {
            const std::uint64_t limit = peekScheduleSequence();
            const bool ranBlocks = runQueuedBlocks();
            const bool firedItems = fireDueItems(limit);
            if (!ranBlocks && !firedItems) return true;
        }
        return false;
    }

    // Earliest due time of the loop's own work (delayed blocks, timers of the current mode) strictly
    // after `after`.
    std::optional<double> nextDueLocked(double after) {
        std::optional<double> best;
        auto it = delayed.upper_bound(std::make_pair(after, std::numeric_limits<std::uint64_t>::max()));
        if (it != delayed.end()) best = it->first.first;
        const unsigned modeBit = currentModeBit(mode.load());
        for (auto& t : timers) {
            auto& s = *t->state();
            std::lock_guard stateLock(s.mutex);
            if (!s.valid || s.firingDepth > 0 || !(s.modes & modeBit) || s.fireTime <= after) continue;
            if (!best || s.fireTime < *best) best = s.fireTime;
        }
        return best;
    }

    // Something of the loop's own work is due at `now`.
    bool hasDueLocked(double now) {
        if (!delayed.empty() && delayed.begin()->first.first <= now) return true;
        const unsigned modeBit = currentModeBit(mode.load());
        for (auto& t : timers) {
            auto& s = *t->state();
            std::lock_guard stateLock(s.mutex);
            if (s.valid && s.firingDepth == 0 && (s.modes & modeBit) && s.fireTime <= now) return true;
        }
        return false;
    }

    std::uint64_t currentGeneration() {
        std::lock_guard lock(mutex);
        return generation;
    }

    // Waits (real time) up to `seconds` or until a wake-up after `seen`.
    void waitForWake(std::uint64_t seen, double seconds) {
        std::unique_lock lock(mutex);
        if (generation != seen || !blocks.empty()) return;
        const double bounded = std::clamp(seconds, 0.0, 1.0);
        cv.wait_for(lock, std::chrono::duration<double>(bounded),
                    [&] { return generation != seen || !blocks.empty(); });
    }

    static bool backgroundBusy(double now) {
        // The scheduler counts a block as outstanding before it leaves its table, so asking it first
        // can't miss a block in hand-over.
        const bool due = DelayedBlockScheduler::shared().hasDue(now);
        return due || WorkerPool::shared().outstandingBlocks() > 0;
    }

    // Manual clock: runs what is ready at the current instant and lets background work started by it
    // (or already running) finish, so that simulated time does not run ahead of it. Returns true as
    // soon as `predicate` holds.
    bool settle(const std::function<bool()>* predicate) {
        const auto wallLimit = std::chrono::steady_clock::now() + kSettleWallLimit;
        for (;;) {
            const std::uint64_t seen = currentGeneration();
            const bool quiet = processReady();
            if (predicate && (*predicate)()) return true;
            if (!quiet) return false;  // endless work at this instant: let time move on
            const double now = Clock::uptime();
            // Background first: work posts its answer to the main queue before it counts as
            // finished, so an idle background seen here means the answer is already queued, or
            // was set directly by work that finished since the check above.
            const bool busy = backgroundBusy(now);
            bool pending;
            {
                std::lock_guard lock(mutex);
                pending = !blocks.empty() || generation != seen || hasDueLocked(now);
            }
            if (std::chrono::steady_clock::now() >= wallLimit) return false;
            if (pending) continue;
            if (!busy) return predicate && (*predicate)();
            waitForWake(seen, kPredicatePollSeconds);
        }
    }

    bool runManual(double seconds, const std::function<bool()>* predicate) {
        auto clock = std::dynamic_pointer_cast<ManualClock>(Clock::current());
        if (!clock) return predicate ? (*predicate)() : false;
        const double end = clock->uptimeSeconds() + sanitizedSeconds(seconds);
        for (;;) {
            if (settle(predicate)) return true;
            if (Clock::current() != clock) return predicate ? (*predicate)() : false;
            const double now = clock->uptimeSeconds();
            std::optional<double> next;
            {
                std::lock_guard lock(mutex);
                next = nextDueLocked(now);
            }
            if (auto background = DelayedBlockScheduler::shared().nextDueTime(now))
                if (!next || *background < *next) next = background;
            // Due times a rounding error past the end still belong to this window.
            if (!next || *next > end + kWindowTolerance) {
                clock->advanceUptimeTo(end);
                if (settle(predicate)) return true;
                return predicate ? (*predicate)() : false;
            }
            clock->advanceUptimeTo(*next);
        }
    }

    bool runReal(double seconds, const std::function<bool()>* predicate) {
        auto clock = Clock::current();
        const double end = clock->uptimeSeconds() + sanitizedSeconds(seconds);
        for (;;) {
            const std::uint64_t seen = currentGeneration();
            processReady();
            if (predicate && (*predicate)()) return true;
            if (Clock::current() != clock) return predicate ? (*predicate)() : false;
            const double now = clock->uptimeSeconds();
            if (now >= end) return predicate ? (*predicate)() : false;
            double wait = end - now;
            {
                std::lock_guard lock(mutex);
                if (auto next = nextDueLocked(-std::numeric_limits<double>::infinity()))
                    wait = std::min(wait, *next - now);
            }
            if (predicate) wait = std::min(wait, kPredicatePollSeconds);
            waitForWake(seen, wait);
        }
    }
};

namespace {
// The main thread is the one that loads the library (the process's first thread), so that work
// posted from a background thread before anyone pumps never makes that thread "main".
[[maybe_unused]] const bool kMainRunLoopCreatedAtLoad = (RunLoop::main(), true);
}  // namespace

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop();  // leaked: blocks may be posted while the process exits
    return *loop;
}

RunLoop::RunLoop() : impl_(std::make_unique<Impl>()) {
    Clock::addChangeListener([this] { wakeUp(); });
}

RunLoop::~RunLoop() = default;

bool RunLoop::isMainThread() { return main().impl_->mainThread.load() == std::this_thread::get_id(); }

void RunLoop::adoptCurrentThreadAsMain() { impl_->mainThread.store(std::this_thread::get_id()); }

void RunLoop::run() {
    {
        std::lock_guard lock(impl_->mutex);
        ++impl_->runDepth;
    }
    for (;;) {
        const std::uint64_t seen = impl_->currentGeneration();
        impl_->processReady();
        double wait = 1.0;
        {
            std::lock_guard lock(impl_->mutex);
            if (impl_->stopRequested) {
                impl_->stopRequested = false;
                --impl_->runDepth;
                return;
            }
            auto clock = Clock::current();
            if (!clock->isManual()) {
                const double now = clock->uptimeSeconds();
                if (auto next = impl_->nextDueLocked(-std::numeric_limits<double>::infinity()))
                    wait = std::min(wait, *next - now);
            }
        }
        impl_->waitForWake(seen, wait);
    }
}

void RunLoop::stop() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->runDepth > 0) impl_->stopRequested = true;
    ++impl_->generation;
    impl_->cv.notify_all();
}

void RunLoop::runFor(double seconds) {
    if (Clock::current()->isManual())
        impl_->runManual(seconds, nullptr);
    else
        impl_->runReal(seconds, nullptr);
}

bool RunLoop::runUntil(const std::function<bool()>& predicate, double timeoutSeconds) {
    if (!predicate) return false;
    if (predicate()) return true;
    if (Clock::current()->isManual()) return impl_->runManual(timeoutSeconds, &predicate);
    return impl_->runReal(timeoutSeconds, &predicate);
}

void RunLoop::drain() { impl_->processReady(); }

RunLoopMode RunLoop::currentMode() const { return impl_->mode.load(); }

void RunLoop::setCurrentMode(RunLoopMode mode) {
    if (mode == RunLoopMode::Common) return;  // a pseudo-mode: the loop never runs "in" it
    impl_->mode.store(mode);
    wakeUp();
}

void RunLoop::addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode) {
    if (!timer) return;
    {
        std::lock_guard lock(impl_->mutex);
        auto& s = *timer->state();
        std::lock_guard stateLock(s.mutex);
        if (!s.valid) return;
        if (s.modes == 0) impl_->timers.push_back(timer);
        s.modes |= timerModeBits(mode);
    }
    wakeUp();
}

void RunLoop::enqueue(std::function<void()> block) {
    if (!block) return;
    std::lock_guard lock(impl_->mutex);
    impl_->blocks.push_back(std::move(block));
    ++impl_->generation;
    impl_->cv.notify_all();
}

void RunLoop::enqueueAfter(double seconds, std::function<void()> block) {
    if (!block) return;
    const double due = Clock::uptime() + sanitizedSeconds(seconds);
    std::lock_guard lock(impl_->mutex);
    impl_->delayed.emplace(std::make_pair(due, nextScheduleSequence()), std::move(block));
    ++impl_->generation;
    impl_->cv.notify_all();
}

std::size_t RunLoop::pendingBlockCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->blocks.size() + impl_->delayed.size();
}

void RunLoop::wakeUp() {
    std::lock_guard lock(impl_->mutex);
    ++impl_->generation;
    impl_->cv.notify_all();
}

}  // namespace tovik::platform
