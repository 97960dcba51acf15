#pragma once
// Dispatch queues. The main queue runs on the main run loop; every other queue runs on one bounded
// thread pool (no thread per queue). A serial queue runs one block at a time in submission order; a
// concurrent or global queue may run its blocks at the same time.
//
// A block that lets a platform Exception escape is handed to the installed uncaught-exception
// handler (foundation/Exception.h); any other escaping exception is caught and logged to stderr.
//
// The pool has max(4, hardware threads) workers. A worker blocked in sync() or in a semaphore wait
// lets the pool add a temporary thread, so blocks waiting for work queued behind them cannot starve
// it. Don't block a block on sockets or sleeps for long: it holds one of the few workers.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace tovik::platform {

enum class QualityOfService { UserInteractive, UserInitiated, Default, Utility, Background };

class TOVIK_EXPORT DispatchQueue : public std::enable_shared_from_this<DispatchQueue> {
public:
    using Block = std::function<void()>;
    virtual ~DispatchQueue() = default;

    static std::shared_ptr<DispatchQueue> main();
    static std::shared_ptr<DispatchQueue> global(QualityOfService qos = QualityOfService::Default);
    static std::shared_ptr<DispatchQueue> serial(const std::string& label,
                                                 QualityOfService qos = QualityOfService::Default);
    static std::shared_ptr<DispatchQueue> concurrent(const std::string& label,
                                                     QualityOfService qos = QualityOfService::Default);
    // The queue whose block is running on this thread, or null (the main thread outside a block
    // counts as the main queue).
    static std::shared_ptr<DispatchQueue> current();

    virtual const std::string& label() const = 0;
    virtual bool isSerial() const = 0;
    virtual void async(Block block) = 0;
    // Runs `block` after `seconds` of platform uptime (a manual clock is honoured).
    virtual void after(double seconds, Block block) = 0;
    // Runs `block` and waits for it. The main queue from the main thread runs it inline (never
    // deadlocks); from another thread it waits until the main loop runs it. A serial queue waits
    // for the blocks before it. Calling sync on the serial queue you are running on would wait for
    // itself forever: it is reported on stderr and the block runs inline instead (don't rely on it).
    virtual void sync(Block block) = 0;
    // True when the calling thread is running a block of this queue (main: on the main thread).
    virtual bool isCurrent() const = 0;
};

// One-time initialisation, safe against concurrent first calls.
using DispatchOnceFlag = std::once_flag;

}  // namespace tovik::platform
