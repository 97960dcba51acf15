/*
 * Builds timers and runs their blocks, while the main run loop decides when they are due. A Timer
 * and the loop share one State, whose mutex guards what changes after creation. fire() runs the
 * block with that mutex released, so the block may invalidate or move its own timer.
 */
#include "platform/dispatch/Timer.h"

#include <atomic>
#include <cmath>

#include "platform/dispatch/BlockInvoker.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/TimerState.h"

namespace tovik::platform {

namespace {
std::atomic<std::uint64_t> gScheduleSequence{1};

// The platform treats a non-positive interval as the shortest one (0.1 ms).
double sanitizedInterval(double interval) {
    // NaN needs its own test because comparing it with 0.0001 is false; 0, -3 and 0.00005 all
    // become 0.0001.
    return (std::isnan(interval) || interval <= 0.0001) ? 0.0001 : interval;
}
}  // namespace

std::uint64_t nextScheduleSequence() { return gScheduleSequence.fetch_add(1, std::memory_order_relaxed); }
std::uint64_t peekScheduleSequence() { return gScheduleSequence.load(std::memory_order_relaxed); }

Timer::Timer(std::shared_ptr<State> state) : state_(std::move(state)) {}

std::shared_ptr<Timer> Timer::timer(double interval, bool repeats, Block block) {
    auto state = std::make_shared<State>();
    state->interval = sanitizedInterval(interval);
    state->repeats = repeats;
    state->block = std::move(block);
    state->fireTime = Clock::uptime() + state->interval;
    // The first fire time starts the grid: an interval of 0.5 made at uptime 10 gives 10.5, 11.0,
    // 11.5.
    state->anchor = state->fireTime;
    state->sequence = nextScheduleSequence();
    return std::make_shared<Timer>(std::move(state));
}

std::shared_ptr<Timer> Timer::scheduledTimer(double interval, bool repeats, Block block, RunLoopMode mode) {
    auto t = timer(interval, repeats, std::move(block));
    RunLoop::main().addTimer(t, mode);
    return t;
}

void Timer::invalidate() {
    Block doomed;  // destroyed outside the lock: its captures may do anything
    std::lock_guard lock(state_->mutex);
    state_->valid = false;
    // During a firing the block stays in place, and the fire() that brings the depth back to 0
    // releases it.
    if (state_->firingDepth == 0) doomed = std::move(state_->block);
}

bool Timer::isValid() const {
    std::lock_guard lock(state_->mutex);
    return state_->valid;
}

double Timer::interval() const { return state_->interval; }
bool Timer::repeats() const { return state_->repeats; }

double Timer::fireTime() const {
    std::lock_guard lock(state_->mutex);
    return state_->fireTime;
}

void Timer::setFireTime(double uptime) {
    {
        std::lock_guard lock(state_->mutex);
        if (!std::isnan(uptime)) state_->fireTime = state_->anchor = uptime;
        // A moved timer goes behind items already scheduled for the same time. NaN keeps the old
        // time but still takes a new number.
        state_->sequence = nextScheduleSequence();
    }
    RunLoop::main().wakeUp();
}

void Timer::fire() {
    // The block may drop the last reference to this timer: keep both alive until it returns.
    auto self = weak_from_this().lock();
    auto state = state_;
    {
        std::lock_guard lock(state->mutex);
        if (!state->valid || !state->block) return;
        ++state->firingDepth;
    }
    BlockInvoker::invoke([&] { state->block(*this); }, "timer");
    Block doomed;
    std::lock_guard lock(state->mutex);
    --state->firingDepth;
    if (!state->repeats) state->valid = false;
    // If a one-shot block calls fire() on its own timer, the inner call ends at depth 1 and must
    // keep the block that the outer call is still running.
    if (!state->valid && state->firingDepth == 0) doomed = std::move(state->block);
}

}  // namespace tovik::platform
