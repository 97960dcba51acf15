/*
 * Runs the caller's block of view changes at once, then queues the completion on the main queue
 * for when the duration would have passed. The parameters of the latest animation and transition
 * are kept in two globals, which share one mutex, until the next call or a reset.
 */
#include "platform/ui/ViewAnimation.h"

#include <mutex>

#include "platform/dispatch/DispatchQueue.h"

namespace tovik::platform {

namespace {
std::mutex gMutex;
std::optional<ViewAnimationRecord> gAnimation;
std::optional<ViewAnimationRecord> gTransition;

void finishLater(double seconds, ViewAnimation::Completion completion) {
    if (!completion) return;
    auto done = [completion = std::move(completion)] { completion(true); };
    // A total of zero still goes through the queue, so the completion does not run inside the
    // caller's own stack frame.
    if (seconds > 0) DispatchQueue::main()->after(seconds, std::move(done));
    else DispatchQueue::main()->async(std::move(done));
}
}  // namespace

void ViewAnimation::animate(double duration, double delay, ViewAnimationOptions options,
                            const std::function<void()>& animations, Completion completion) {
    {
        // The lock is released before the block runs, because the mutex is not recursive and the
        // block may itself call animate or lastAnimation.
        std::lock_guard lock(gMutex);
        gAnimation = ViewAnimationRecord{duration, delay, options, nullptr};
    }
    if (animations) animations();
    finishLater(duration + delay, std::move(completion));
}

void ViewAnimation::transitionWithView(const std::shared_ptr<View>& view, double duration, ViewAnimationOptions options,
                                       const std::function<void()>& animations, Completion completion) {
    {
        std::lock_guard lock(gMutex);
        gTransition = ViewAnimationRecord{duration, 0, options, view.get()};
    }
    if (animations) animations();
    finishLater(duration, std::move(completion));
}

std::optional<ViewAnimationRecord> ViewAnimation::lastAnimation() {
    std::lock_guard lock(gMutex);
    return gAnimation;
}

std::optional<ViewAnimationRecord> ViewAnimation::lastTransition() {
    std::lock_guard lock(gMutex);
    return gTransition;
}

void ViewAnimation::resetRecords() {
    std::lock_guard lock(gMutex);
    gAnimation.reset();
    gTransition.reset();
}

}  // namespace tovik::platform
