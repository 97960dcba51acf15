#pragma once
// Internal to the dispatch module: runs a block the way every task runner of the platform does.
#include <functional>
#include <string_view>

namespace tovik::platform {

class DispatchQueue;

class BlockInvoker {
public:
    // Runs `block`. A platform Exception that escapes goes to reportUncaughtException (which ends
    // the process, as on the platform); any other exception is caught and printed to stderr with
    // `where` (a queue label, "main run loop", "timer").
    static void invoke(const std::function<void()>& block, std::string_view where);
    // As invoke(), with `queue` reported by DispatchQueue::current() while the block runs.
    static void invokeOn(const DispatchQueue* queue, const std::function<void()>& block);

    // The queues whose blocks run on this thread, innermost last (a sync call nests them).
    static const DispatchQueue* currentQueue();
    static bool isRunning(const DispatchQueue* queue);
};

}  // namespace tovik::platform
