/*
 * Turns blocks into work for the main run loop or the shared worker pool, behind one queue
 * interface. Main-queue blocks are posted to RunLoop; serial and concurrent queues submit tasks to
 * WorkerPool and leave positive delays to DelayedBlockScheduler, which calls async() when the time
 * comes. A serial queue keeps its order through one ownership flag, passed between drain tasks and
 * sync callers. Pooled async blocks are counted as accepted before they are queued and as finished
 * after they are destroyed; a run loop on a manual clock reads that count to tell whether
 * background work has settled.
 */
#include "platform/dispatch/DispatchQueue.h"

#include <array>
#include <condition_variable>
#include <cstdio>
#include <deque>

#include "platform/dispatch/BlockInvoker.h"
#include "platform/dispatch/DelayedBlockScheduler.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/dispatch/WorkerPool.h"

namespace tovik::platform {

namespace {

// A one-shot hand-over between two threads.
struct Handoff {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;

    void signal() {
        std::lock_guard lock(mutex);  // notified under the lock: the waiter frees us when it returns
        done = true;
        cv.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex);
        // The predicate covers a signal() that came before wait(), which then returns at once, as
        // well as spurious wake-ups.
        cv.wait(lock, [this] { return done; });
    }
};

class MainQueue final : public DispatchQueue {
public:
    const std::string& label() const override { return label_; }
    bool isSerial() const override { return true; }

    void async(Block block) override {
        if (!block) return;
        RunLoop::main().enqueue([this, block = std::move(block)] { BlockInvoker::invokeOn(this, block); });
    }

    void after(double seconds, Block block) override {
        if (!block) return;
        // A zero delay still goes through the loop's delayed table, so blocks already queued with
        // async() when a round starts run ahead of it. Negative and NaN delays become 0 there.
        RunLoop::main().enqueueAfter(seconds, [this, block = std::move(block)] { BlockInvoker::invokeOn(this, block); });
    }

    void sync(Block block) override {
        if (!block) return;
        if (RunLoop::isMainThread()) {
            BlockInvoker::invokeOn(this, block);
            return;
        }
        auto handoff = std::make_shared<Handoff>();
        // Capturing the caller's block by reference works because the caller stays in wait() until
        // signal(), which comes after the last use of the block.
        RunLoop::main().enqueue([this, handoff, &block] {
            BlockInvoker::invokeOn(this, block);
            handoff->signal();
        });
        WorkerPool::BlockingScope blocking;
        handoff->wait();
    }

    bool isCurrent() const override { return RunLoop::isMainThread(); }

private:
    const std::string label_ = "com.apple.main-thread";
};

// Serial: one block at a time, in submission order. The queue is "owned" while a drain task runs
// its blocks or while a sync caller runs its block; only the owner runs blocks.
class SerialQueue final : public DispatchQueue {
public:
    explicit SerialQueue(std::string label) : label_(std::move(label)) {}

    const std::string& label() const override { return label_; }
    bool isSerial() const override { return true; }

    void async(Block block) override {
        if (!block) return;
        // Counted before the block is visible to a drain, which could otherwise report it finished
        // first and let the pool look idle with work pending.
        WorkerPool::shared().blockAccepted();
        std::lock_guard lock(mutex_);
        items_.push_back(Item{std::move(block), nullptr});
        if (!owned_) {
            owned_ = true;
            submitDrainLocked();
        }
    }

    void after(double seconds, Block block) override {
        if (!block) return;
        // Written as a negation so that NaN takes this path too, along with zero and negative
        // delays.
        if (!(seconds > 0)) return async(std::move(block));
        DelayedBlockScheduler::shared().schedule(seconds, shared_from_this(), std::move(block));
    }

    void sync(Block block) override {
        if (!block) return;
        if (BlockInvoker::isRunning(this)) {
            // This thread already holds the queue: waiting for itself would hang the queue forever.
            // No other block can run meanwhile, so running it here keeps the queue's guarantee.
            std::fprintf(stderr, "TovikPlatform: sync on queue '%s' from its own block; running it inline\n",
                         label_.c_str());
            BlockInvoker::invokeOn(this, block);
            return;
        }
        std::shared_ptr<Handoff> turn;
        {
            std::lock_guard lock(mutex_);
            // Items are only left queued while the queue is owned, so an idle queue can be taken
            // here without a thread switch.
            if (!owned_ && items_.empty()) {
                owned_ = true;
            } else {
                turn = std::make_shared<Handoff>();
                // An item without a block marks this caller's place in line. It is not counted as
                // accepted, so drain() doesn't report it finished either.
                items_.push_back(Item{nullptr, turn});
            }
        }
        if (turn) {
            WorkerPool::BlockingScope blocking;
            turn->wait();  // the drain stops at our item and hands the queue to us
        }
        BlockInvoker::invokeOn(this, block);
        std::lock_guard lock(mutex_);
        // Ownership is given up only when nothing is waiting. Otherwise owned_ stays true and
        // passes straight to a new drain task, so no other caller can slip in between.
        if (items_.empty())
            owned_ = false;
        else
            submitDrainLocked();
    }

    bool isCurrent() const override { return BlockInvoker::isRunning(this); }

private:
    struct Item {
        Block block;
        std::shared_ptr<Handoff> syncTurn;  // set for a waiting sync call
    };
    // Blocks a drain task runs before it lets other queues' tasks have the worker.
    static constexpr int kDrainBatch = 64;

    // Call with mutex_ held and owned_ already true; that keeps two drains from running blocks at
    // once. The captured pointer keeps the queue alive until the task ends, even if its users have
    // dropped it.
    void submitDrainLocked() {
        auto self = std::static_pointer_cast<SerialQueue>(shared_from_this());
        WorkerPool::shared().submit([self] { self->drain(); });
    }

    void drain() {
        for (int ran = 0;; ++ran) {
            Item item;
            {
                std::lock_guard lock(mutex_);
                // Tested before the batch limit: with exactly 64 blocks the queue is released
                // here, while with 100 the first task runs 64, resubmits, and the next runs the
                // remaining 36.
                if (items_.empty()) {
                    owned_ = false;
                    return;
                }
                if (ran == kDrainBatch) {
                    submitDrainLocked();  // still owned: the next drain task carries on
                    return;
                }
                item = std::move(items_.front());
                items_.pop_front();
            }
            if (item.syncTurn) {
                item.syncTurn->signal();  // ownership passes to the sync caller
                // Nothing of the queue may be touched after the signal except by the new owner,
                // whose sync() releases it or starts the next drain.
                return;
            }
            BlockInvoker::invokeOn(this, item.block);
            // Destroys the captures before the block counts as finished, so any work their
            // destructors post is already queued when the pool looks idle.
            item.block = nullptr;
            WorkerPool::shared().blockFinished();
        }
    }

    const std::string label_;
    std::mutex mutex_;
    std::deque<Item> items_;
    bool owned_ = false;
};

class ConcurrentQueue final : public DispatchQueue {
public:
    explicit ConcurrentQueue(std::string label) : label_(std::move(label)) {}

    const std::string& label() const override { return label_; }
    bool isSerial() const override { return false; }

    void async(Block block) override {
        if (!block) return;
        auto& pool = WorkerPool::shared();
        pool.blockAccepted();
        // The task owns a reference to the queue, so a queue dropped right after async() still
        // runs its block. The lambda is mutable so that it can clear the block before reporting it
        // finished.
        pool.submit([self = shared_from_this(), block = std::move(block)]() mutable {
            BlockInvoker::invokeOn(self.get(), block);
            block = nullptr;
            WorkerPool::shared().blockFinished();
        });
    }

    void after(double seconds, Block block) override {
        if (!block) return;
        if (!(seconds > 0)) return async(std::move(block));
        DelayedBlockScheduler::shared().schedule(seconds, shared_from_this(), std::move(block));
    }

    // Nothing orders blocks of a concurrent queue, so the caller runs its block itself.
    void sync(Block block) override {
        if (block) BlockInvoker::invokeOn(this, block);
    }

    bool isCurrent() const override { return BlockInvoker::isRunning(this); }

private:
    const std::string label_;
};

const char* globalLabel(QualityOfService qos) {
    switch (qos) {
        case QualityOfService::UserInteractive: return "com.apple.root.user-interactive-qos";
        case QualityOfService::UserInitiated: return "com.apple.root.user-initiated-qos";
        case QualityOfService::Default: return "com.apple.root.default-qos";
        case QualityOfService::Utility: return "com.apple.root.utility-qos";
        case QualityOfService::Background: return "com.apple.root.background-qos";
    }
    return "com.apple.root.default-qos";
}

}  // namespace

std::shared_ptr<DispatchQueue> DispatchQueue::main() {
    static auto* queue = new std::shared_ptr<DispatchQueue>(std::make_shared<MainQueue>());  // leaked
    return *queue;
}

std::shared_ptr<DispatchQueue> DispatchQueue::global(QualityOfService qos) {
    static auto* queues = [] {
        auto* all = new std::array<std::shared_ptr<DispatchQueue>, 5>();  // leaked
        for (int i = 0; i < 5; ++i)
            (*all)[i] = std::make_shared<ConcurrentQueue>(globalLabel(static_cast<QualityOfService>(i)));
        return all;
    }();
    const int index = static_cast<int>(qos);
    // The enum values 0 to 4 double as array indexes; a value cast from outside that range gets
    // the default queue.
    return (*queues)[index >= 0 && index < 5 ? index : static_cast<int>(QualityOfService::Default)];
}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(const std::string& label, QualityOfService) {
    return std::make_shared<SerialQueue>(label);
}

std::shared_ptr<DispatchQueue> DispatchQueue::concurrent(const std::string& label, QualityOfService) {
    return std::make_shared<ConcurrentQueue>(label);
}

std::shared_ptr<DispatchQueue> DispatchQueue::current() {
    // Checked before the main thread test, so a serial queue's block run by sync() on the main
    // thread reports the serial queue, though the main queue's isCurrent() is also true there.
    // shared_from_this() requires the queue to be owned by a shared_ptr, as the factories above
    // ensure.
    if (const DispatchQueue* queue = BlockInvoker::currentQueue())
        return const_cast<DispatchQueue*>(queue)->shared_from_this();
    if (RunLoop::isMainThread()) return main();
    return nullptr;
}

}  // namespace tovik::platform
