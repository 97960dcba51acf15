/*
 * Runs a closure and its completion as one task on a fresh background queue.
 */
#include "core/CustomDispatchQueue.h"

#include "core/StringUtilities.h"
#include "platform/dispatch/DispatchQueue.h"

namespace tovik {

void CustomDispatchQueue::dispatchQueueLabel(const std::string& label, std::function<void()> work,
                                             std::function<void()> completion) {
    auto queue = platform::DispatchQueue::concurrent(asCString(label).value_or(std::string()),
                                                     platform::QualityOfService::Background);
    // One block holds both calls because the queue is concurrent: as two blocks, completion could
    // start before work ends.
    queue->async([work = std::move(work), completion = std::move(completion)] {
        if (work) work();
        if (completion) completion();
    });
}

}  // namespace tovik
