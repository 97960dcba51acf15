#pragma once
// Internal to the dispatch module: runs a block the way every task runner of the platform does.
#include <functional>
#include <string_view>

namespace tovik::platform {

class DispatchQueue;

class BlockInvoker {
public:
    // Runs `block`. An exception that escapes it is uncaught, as on the platform: a platform Exception
    // goes to reportUncaughtException as it is; any other exception is printed to stderr with `where`
    // (a queue label, "main run loop", "timer") and goes there as an Exception named after its type
    // with its what() as the reason. reportUncaughtException calls the installed handler, then aborts.
    static void invoke(const std::function<void()>& block, std::string_view where);
    // As invoke(), with `queue` reported by DispatchQueue::current() while the block runs.
    static void invokeOn(const DispatchQueue* queue, const std::function<void()>& block);

    // The queues whose blocks run on this thread, innermost last (a sync call nests them).
    static const DispatchQueue* currentQueue();
    static bool isRunning(const DispatchQueue* queue);
};

}  // namespace tovik::platform
