#pragma once
// A display-refresh source of the main run loop: calls its callback on the main thread at the
// preferred frame rate while it is added to the loop. The loop keeps the link alive while it is
// added (remove or invalidate it to let it go). Ticks follow the platform clock, so tests drive a
// link by pumping RunLoop::main().runFor() on a ManualClock.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/dispatch/RunLoop.h"

namespace tovik::platform {

class Timer;

class TOVIK_EXPORT DisplayLink : public std::enable_shared_from_this<DisplayLink> {
public:
    using Callback = std::function<void(DisplayLink&)>;

    static std::shared_ptr<DisplayLink> create(Callback callback);
    ~DisplayLink();

    // Ticks per second; 0 or less means the display's rate of 60.
    void setPreferredFramesPerSecond(int framesPerSecond);
    int preferredFramesPerSecond() const;
    // Seconds between two ticks at the rate in force.
    double duration() const;

    // Only the main run loop carries display links. Adding in a second mode moves the link there.
    void addToRunLoop(RunLoop& runLoop, RunLoopMode mode);
    void removeFromRunLoop(RunLoop& runLoop, RunLoopMode mode);
    // Removes the link from every mode for good.
    void invalidate();
    bool isScheduled() const;

    // A paused link keeps its place in the loop but skips its ticks.
    void setPaused(bool paused);
    bool isPaused() const;

    // Platform uptime in seconds of the tick being delivered (or of the last one); 0 before the first.
    double timestamp() const;

private:
    explicit DisplayLink(Callback callback) : callback_(std::move(callback)) {}
    void scheduleLocked();
    void unscheduleLocked();
    void tick();

    mutable std::mutex mutex_;
    Callback callback_;
    int preferredFramesPerSecond_ = 0;
    std::optional<RunLoopMode> mode_;
    std::shared_ptr<Timer> timer_;
    bool invalidated_ = false;
    bool paused_ = false;
    double timestamp_ = 0;
};

}  // namespace tovik::platform
