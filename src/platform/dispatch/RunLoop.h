#pragma once
// The main run loop. The host (the demo's main(), a test) pumps it on the main thread.
//
// Sources: main-queue blocks (run in every mode), delayed main-queue blocks and timers (each in a
// mode). The loop runs in Default mode unless a scroll view is being dragged, when it runs in
// Tracking mode; a timer added in Common runs in both.
//
// With a ManualClock installed, runFor(d) steps the clock from due time to due time up to now + d,
// firing each timer and delayed block at its own due time, in due order; runFor(0) fires what is
// already due. With the system clock runFor(d) really waits.
//
// Simulated time never runs ahead of background work: at each instant a manual-clock pump (runFor,
// runUntil) waits, in real time, until the blocks of background queues have finished (at most 10 s
// of wall time per instant), running whatever they post to the main queue at that same instant.
// Background queues' after() blocks are stepped to as well, so they run at their own due times.
// Work on threads that are not dispatch queues is not waited for: use runUntil() for it.
//
// A block that re-queues itself forever does not hang a pump: after 1000 rounds at one instant the
// pump moves on.
#include "TovikSDK/TovikExport.h"
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <thread>

namespace tovik::platform {

enum class RunLoopMode { Default, Tracking, Common };

class Timer;

class TOVIK_EXPORT RunLoop {
public:
    static RunLoop& main();

    // True on the thread that pumps the main run loop (the thread that first called main(), unless
    // adoptCurrentThreadAsMain() moved it).
    static bool isMainThread();
    void adoptCurrentThreadAsMain();

    // Pump until stop() is called.
    void run();
    // Makes the innermost run() return (from a block or from any thread). Without a run() in
    // progress it does nothing.
    void stop();
    // Pump for `seconds` (manual clock: simulated, see above). Returns when the time is up.
    void runFor(double seconds);
    // Pump until `predicate` is true or `timeoutSeconds` have passed; returns the predicate's last value.
    // Under a manual clock the timeout is simulated time and the predicate is also polled while
    // waiting for background work (real time, bounded by 10 s of wall time per simulated step).
    bool runUntil(const std::function<bool()>& predicate, double timeoutSeconds);
    // Runs everything that is ready now (queued blocks, due timers), without waiting.
    void drain();

    RunLoopMode currentMode() const;
    // Scroll views switch to Tracking while dragging and back to Default afterwards. Common is not a
    // mode the loop can run in: setting it does nothing.
    void setCurrentMode(RunLoopMode mode);

    // Timers: see Timer.h. Adding a timer again in a mode it is already in does nothing; adding it in
    // another mode makes it fire in that mode too (Default + Tracking = Common).
    void addTimer(const std::shared_ptr<Timer>& timer, RunLoopMode mode);

    // Used by the main queue.
    void enqueue(std::function<void()> block);
    void enqueueAfter(double seconds, std::function<void()> block);

    // Wakes a waiting pump (new work from another thread, a clock change).
    void wakeUp();

    // Main-queue blocks waiting to run, queued or delayed (timers not counted). For tests that check
    // that nothing keeps rescheduling itself.
    std::size_t pendingBlockCount() const;

    ~RunLoop();

private:
    RunLoop();
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace tovik::platform
