/*
 * Pairs one blockAccepted() on the worker pool with one blockFinished(), using active_ to record
 * which token still owes the second call.
 */
#include "platform/dispatch/BackgroundActivity.h"

#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/WorkerPool.h"

namespace tovik::platform {

BackgroundActivity::BackgroundActivity() : active_(true) { WorkerPool::shared().blockAccepted(); }

BackgroundActivity::~BackgroundActivity() { end(); }

// The debt moves to the new token; clearing the source keeps its destructor from finishing the
// same activity twice.
BackgroundActivity::BackgroundActivity(BackgroundActivity&& other) noexcept : active_(other.active_) {
    other.active_ = false;
}

BackgroundActivity& BackgroundActivity::operator=(BackgroundActivity&& other) noexcept {
    if (this != &other) {
        // Settles this token's own activity before it takes over the other's.
        end();
        active_ = other.active_;
        other.active_ = false;
    }
    return *this;
}

void BackgroundActivity::end() {
    if (!active_) return;
    active_ = false;
    WorkerPool::shared().blockFinished();
    RunLoop::main().wakeUp();  // a settling pump re-checks at once
}

}  // namespace tovik::platform
