/*
 * Keeps one process-wide atomic state that goes from idle to running to finished, with no way back
 * to idle. The first begin() wins, and waiters poll for the finished state.
 */
#include "facade/CrashPathGuard.h"

#include <time.h>

#include <atomic>

namespace tovik {

namespace {
enum : int { kIdle = 0, kRunning = 1, kFinished = 2 };
std::atomic<int> gState{kIdle};
static_assert(std::atomic<int>::is_always_lock_free, "used from signal handlers");

double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}
}  // namespace

bool CrashPathGuard::begin() {
    int expected = kIdle;
    // The exchange succeeds only from idle, so of two simultaneous callers exactly one gets true.
    return gState.compare_exchange_strong(expected, kRunning);
}

void CrashPathGuard::finish() { gState.store(kFinished); }

bool CrashPathGuard::finished() { return gState.load() == kFinished; }

bool CrashPathGuard::waitForFinish(double seconds) {
    const double deadline = monotonicSeconds() + seconds;
    // The state is tested before the deadline, so a wait of 0 seconds still answers true when the
    // path has already finished.
    while (gState.load() != kFinished) {
        if (monotonicSeconds() >= deadline) return false;
        timespec pause{0, 1'000'000};  // 1 ms
        ::nanosleep(&pause, nullptr);
    }
    return true;
}

}  // namespace tovik
