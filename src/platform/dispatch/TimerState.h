#pragma once
// Internal to the dispatch module: the shared state of a Timer, read by the main run loop.
#include <cstdint>
#include <mutex>

#include "platform/dispatch/Timer.h"

namespace tovik::platform {

// Orders timers and delayed blocks that fall due at the same time: first scheduled, first run.
std::uint64_t nextScheduleSequence();
// The value the next call to nextScheduleSequence() returns (items below it were scheduled earlier).
std::uint64_t peekScheduleSequence();

inline constexpr unsigned kTimerModeDefault = 1u;
inline constexpr unsigned kTimerModeTracking = 2u;
inline unsigned timerModeBits(RunLoopMode mode) {
    switch (mode) {
        case RunLoopMode::Default: return kTimerModeDefault;
        case RunLoopMode::Tracking: return kTimerModeTracking;
        case RunLoopMode::Common: return kTimerModeDefault | kTimerModeTracking;
    }
    return kTimerModeDefault;
}

struct Timer::State {
    std::mutex mutex;
    double interval = 0.0001;
    bool repeats = false;
    Timer::Block block;   // released when the timer becomes invalid (never while it runs)
    double fireTime = 0;  // uptime
    double anchor = 0;    // start of the repeating grid: anchor + k * interval (no drift from sums)
    std::uint64_t sequence = 0;
    bool valid = true;
    int firingDepth = 0;  // > 0 while the block runs
    unsigned modes = 0;   // run-loop modes it was added to (0: not scheduled)
};

}  // namespace tovik::platform
