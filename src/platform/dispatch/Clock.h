#pragma once
// Time for the whole platform: a wall clock (milliseconds since 1970) and an uptime clock (seconds,
// monotonic). Tests install a ManualClock; the main run loop and every queue's delayed blocks then
// follow it, so a 10 s watchdog is tested without sleeping.
#include "TovikSDK/TovikExport.h"
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace tovik::platform {

class TOVIK_EXPORT Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since 1 January 1970, fraction kept.
    virtual double wallMilliseconds() const = 0;
    // Seconds since an arbitrary start, never going back.
    virtual double uptimeSeconds() const = 0;
    virtual bool isManual() const { return false; }

    // The clock in force. Never null: the system clock unless a test installed another.
    static std::shared_ptr<Clock> current();
    // Installs a clock (nullptr restores the system clock) and wakes every waiter so that it
    // re-reads the time.
    static void install(std::shared_ptr<Clock> clock);

    // Convenience readers of the clock in force. They take no lock (the crash path reads the time).
    static double nowMilliseconds();
    static double uptime();

    // Observers of time changes (the run loop and the delayed-block scheduler register here).
    // Called after install() and after every ManualClock::advance/set. Listeners run on the thread
    // that changed the time; once removeChangeListener() returns, the listener is not running and
    // will not be called again (a listener may remove itself).
    using ChangeListener = std::function<void()>;
    static int addChangeListener(ChangeListener listener);
    static void removeChangeListener(int token);
    static void notifyChanged();

    // The lock that guards which clock is in force. For tests that hold it.
    TOVIK_INTREE_ONLY static std::mutex& registryMutexForTesting();
};

class TOVIK_EXPORT SystemClock final : public Clock {
public:
    double wallMilliseconds() const override;
    double uptimeSeconds() const override;
};

// A clock that moves only when told. Both readings move together.
class TOVIK_EXPORT ManualClock final : public Clock {
public:
    explicit ManualClock(double startWallMilliseconds = 1'700'000'000'000.0, double startUptime = 1000.0);
    double wallMilliseconds() const override;
    double uptimeSeconds() const override;
    bool isManual() const override { return true; }

    // Moves both readings forward by `seconds` (negative values are ignored) and notifies listeners.
    // Time-driven work does not run inside advance(): it runs the next time the run loop is pumped
    // (or at once on background queues' scheduler). RunLoop::runFor() steps a manual clock itself.
    void advance(double seconds);
    // Moves both readings forward so that the uptime reads `uptime` (never backwards) and notifies
    // listeners. The run loop steps to exact due times with it.
    void advanceUptimeTo(double uptime);
    // Sets the wall reading only (the uptime is unchanged), as when the user changes the date.
    void setWallMilliseconds(double ms);

private:
    mutable std::mutex mutex_;  // serializes the changes; the readings are read without it
    std::atomic<double> wallMs_;
    std::atomic<double> uptime_;
};

}  // namespace tovik::platform
