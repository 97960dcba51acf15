#pragma once
// Run-loop timers of the main run loop. A timer fires its block on the main thread when its fire
// time (platform uptime) has come and the loop runs in the timer's mode. A repeating timer is
// rescheduled from its previous fire time (missed firings are skipped, not stacked). An interval
// of zero or less is taken as 0.1 ms. An invalid timer releases its block (never while it runs).
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>

#include "platform/dispatch/RunLoop.h"

namespace tovik::platform {

class TOVIK_EXPORT Timer : public std::enable_shared_from_this<Timer> {
public:
    using Block = std::function<void(Timer&)>;

    // Creates a timer and adds it to the main run loop in `mode`.
    static std::shared_ptr<Timer> scheduledTimer(double interval, bool repeats, Block block,
                                                 RunLoopMode mode = RunLoopMode::Default);
    // Creates a timer that is not scheduled yet (RunLoop::addTimer schedules it).
    static std::shared_ptr<Timer> timer(double interval, bool repeats, Block block);

    void invalidate();  // thread-safe; a timer invalidated from its own block does not repeat
    bool isValid() const;
    double interval() const;
    bool repeats() const;
    // Uptime at which it fires next.
    double fireTime() const;
    void setFireTime(double uptime);
    // Fires now (as the platform's -fire): runs the block; a one-shot timer is then invalid.
    void fire();

    struct State;
    explicit Timer(std::shared_ptr<State> state);
    std::shared_ptr<State> state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

}  // namespace tovik::platform
