#pragma once
// A mutex for state that the crash path must still be able to archive. Ordinary callers (termination
// and every other archive write included) lock it as usual and wait; on the crash path it is taken
// with a bounded wait, and given up at once when the calling thread is the one holding it (the crash
// happened inside the guarded work), so a crash never hangs on it.
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "platform/foundation/Exception.h"

namespace tovik {

class CrashSafeMutex {
public:
    // Inside a BoundedWaitScope (the crash path) a lock that cannot be had in time raises the
    // platform's exception instead of waiting for ever; the step that needed it is abandoned.
    void lock() {
        if (boundedWaitDepth() > 0) {
            if (!tryOnCrashPath()) {
                platform::Exception::raise(platform::kInternalInconsistencyException,
                                           "state held by another thread during the crash path");
            }
            return;
        }
        mutex_.lock();
        owner_.store(std::this_thread::get_id());
    }
    void unlock() {
        owner_.store(std::thread::id());
        mutex_.unlock();
    }
    bool try_lock() {
        if (owner_.load() == std::this_thread::get_id()) return false;
        if (!mutex_.try_lock()) return false;
        owner_.store(std::this_thread::get_id());
        return true;
    }
    template <class Rep, class Period>
    bool try_lock_for(const std::chrono::duration<Rep, Period>& wait) {
        if (owner_.load() == std::this_thread::get_id()) return false;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!mutex_.try_lock()) {
            if (std::chrono::steady_clock::now() >= deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        owner_.store(std::this_thread::get_id());
        return true;
    }

    // Outside the crash path: lock() and true. On it: a bounded wait, and false when the lock could
    // not be had in time (the caller then goes on without it, from a snapshot of its own).
    bool lockOrGiveUpOnCrashPath() {
        if (!onCrashPath()) {
            lock();
            return true;
        }
        return tryOnCrashPath();
    }

    // How long the crash path waits for state held by another thread.
    static constexpr std::chrono::milliseconds kArchiveWait{500};

    // True on a thread that has a BoundedWaitScope open (the crash path).
    static bool onCrashPath() { return boundedWaitDepth() > 0; }

    // While one is open on a thread, that thread's locks of every CrashSafeMutex wait a bounded time.
    class BoundedWaitScope {
    public:
        BoundedWaitScope() { ++boundedWaitDepth(); }
        ~BoundedWaitScope() { --boundedWaitDepth(); }
        BoundedWaitScope(const BoundedWaitScope&) = delete;
        BoundedWaitScope& operator=(const BoundedWaitScope&) = delete;
    };

private:
    // A bounded wait the first time; once the crash path has given up on this lock (its holder does
    // not let go), later steps only try it, so the whole path stays well inside the handler's wait.
    bool tryOnCrashPath() {
        if (crashPathGaveUp_.load()) return try_lock();
        if (try_lock_for(kArchiveWait)) return true;
        crashPathGaveUp_.store(true);
        return false;
    }

    static int& boundedWaitDepth() {
        thread_local int depth = 0;
        return depth;
    }

    std::mutex mutex_;
    std::atomic<std::thread::id> owner_{};
    std::atomic<bool> crashPathGaveUp_{false};
};

}  // namespace tovik
