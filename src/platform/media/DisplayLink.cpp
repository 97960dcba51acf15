/*
 * Calls back at a steady rate from a repeating timer on the main run loop, rather than from the
 * screen's own refresh. Adding the link creates the timer, and removing or invalidating it
 * destroys it; a change of rate replaces it. A mutex guards the state, and each tick records the
 * time under it before calling back without it.
 */
#include "platform/media/DisplayLink.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Timer.h"

namespace tovik::platform {

namespace {
constexpr int kDisplayRefreshRate = 60;
}

std::shared_ptr<DisplayLink> DisplayLink::create(Callback callback) {
    return std::shared_ptr<DisplayLink>(new DisplayLink(std::move(callback)));
}

DisplayLink::~DisplayLink() {
    if (timer_) timer_->invalidate();
}

void DisplayLink::setPreferredFramesPerSecond(int framesPerSecond) {
    std::lock_guard lock(mutex_);
    if (framesPerSecond == preferredFramesPerSecond_) return;
    preferredFramesPerSecond_ = framesPerSecond;
    // The interval is fixed when the timer is made, so a link already running needs a new one.
    if (timer_) {
        unscheduleLocked();
        scheduleLocked();
    }
}

int DisplayLink::preferredFramesPerSecond() const {
    std::lock_guard lock(mutex_);
    return preferredFramesPerSecond_;
}

// The nominal interval, not a measured one: 30 frames per second gives 1/30 s, and 0 or less falls
// back to 1/60 s.
double DisplayLink::duration() const {
    std::lock_guard lock(mutex_);
    int fps = preferredFramesPerSecond_ > 0 ? preferredFramesPerSecond_ : kDisplayRefreshRate;
    return 1.0 / fps;
}

// Call with mutex_ held, and with no timer running. Does nothing without a mode or after
// invalidate.
void DisplayLink::scheduleLocked() {
    if (invalidated_ || !mode_) return;
    int fps = preferredFramesPerSecond_ > 0 ? preferredFramesPerSecond_ : kDisplayRefreshRate;
    // The loop holds the link through the timer's block until the link is removed.
    auto self = shared_from_this();
    timer_ = Timer::timer(1.0 / fps, true, [self](Timer&) { self->tick(); });
    RunLoop::main().addTimer(timer_, *mode_);
}

// Call with mutex_ held. It also breaks the cycle of link, timer and block, and leaves mode_ alone
// so that the link can be rescheduled.
void DisplayLink::unscheduleLocked() {
    if (timer_) timer_->invalidate();
    timer_.reset();
}

void DisplayLink::addToRunLoop(RunLoop& runLoop, RunLoopMode mode) {
    if (&runLoop != &RunLoop::main()) return;
    std::lock_guard lock(mutex_);
    if (invalidated_) return;
    // Adding again in the same mode keeps the running timer; another mode replaces the first, as a
    // link has one mode at a time.
    if (mode_ == mode && timer_) return;
    unscheduleLocked();
    mode_ = mode;
    scheduleLocked();
}

void DisplayLink::removeFromRunLoop(RunLoop& runLoop, RunLoopMode mode) {
    if (&runLoop != &RunLoop::main()) return;
    std::lock_guard lock(mutex_);
    if (mode_ != mode) return;
    unscheduleLocked();
    mode_.reset();
}

// Final, unlike removeFromRunLoop: the link cannot be added again.
void DisplayLink::invalidate() {
    std::lock_guard lock(mutex_);
    invalidated_ = true;
    unscheduleLocked();
    mode_.reset();
}

bool DisplayLink::isScheduled() const {
    std::lock_guard lock(mutex_);
    return timer_ != nullptr;
}

// The timer goes on firing while paused; tick drops the calls, so timestamp() stays at the last
// delivered one.
void DisplayLink::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    paused_ = paused;
}

bool DisplayLink::isPaused() const {
    std::lock_guard lock(mutex_);
    return paused_;
}

double DisplayLink::timestamp() const {
    std::lock_guard lock(mutex_);
    return timestamp_;
}

void DisplayLink::tick() {
    {
        std::lock_guard lock(mutex_);
        // A tick that was waiting for the lock while the link was removed finds no timer and is
        // dropped.
        if (paused_ || !timer_) return;
        timestamp_ = Clock::uptime();
    }
    // Called without the lock: the callback may change or remove this link.
    if (callback_) callback_(*this);
}

}  // namespace tovik::platform
