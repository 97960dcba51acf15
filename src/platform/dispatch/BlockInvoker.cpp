#include "platform/dispatch/BlockInvoker.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Exception.h"

namespace tovik::platform {

namespace {

thread_local std::vector<const DispatchQueue*> tQueueStack;

class QueueFrame {
public:
    explicit QueueFrame(const DispatchQueue* queue) { tQueueStack.push_back(queue); }
    ~QueueFrame() { tQueueStack.pop_back(); }
    QueueFrame(const QueueFrame&) = delete;
    QueueFrame& operator=(const QueueFrame&) = delete;
};

}  // namespace

void BlockInvoker::invoke(const std::function<void()>& block, std::string_view where) {
    if (!block) return;
    try {
        block();
    } catch (const Exception& exception) {
        reportUncaughtException(exception);
    } catch (const std::exception& exception) {
        std::fprintf(stderr, "TovikPlatform: a block on %.*s threw an exception: %s\n",
                     static_cast<int>(where.size()), where.data(), exception.what());
    } catch (...) {
        std::fprintf(stderr, "TovikPlatform: a block on %.*s threw an unknown exception\n",
                     static_cast<int>(where.size()), where.data());
    }
}

void BlockInvoker::invokeOn(const DispatchQueue* queue, const std::function<void()>& block) {
    QueueFrame frame(queue);
    invoke(block, queue ? std::string_view(queue->label()) : std::string_view("a queue"));
}

const DispatchQueue* BlockInvoker::currentQueue() {
    return tQueueStack.empty() ? nullptr : tQueueStack.back();
}

bool BlockInvoker::isRunning(const DispatchQueue* queue) {
    for (const DispatchQueue* q : tQueueStack)
        if (q == queue) return true;
    return false;
}

}  // namespace tovik::platform
