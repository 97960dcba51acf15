#pragma once
// A shared pointer that threads read and replace as a whole: every load is a consistent snapshot.
// The pointer copy is guarded by a tiny spin lock with acquire/release ordering, held only for that
// copy (the old value is released outside it). The library publishes every snapshot that threads
// share this one way.
#include <atomic>
#include <memory>
#include <thread>
#include <utility>

namespace tovik {

template <class T>
class AtomicSharedPointer {
public:
    AtomicSharedPointer() = default;
    explicit AtomicSharedPointer(std::shared_ptr<T> value) : value_(std::move(value)) {}
    AtomicSharedPointer(const AtomicSharedPointer&) = delete;
    AtomicSharedPointer& operator=(const AtomicSharedPointer&) = delete;

    std::shared_ptr<T> load() const {
        Guard guard(flag_);
        return value_;
    }
    void store(std::shared_ptr<T> value) {
        {
            Guard guard(flag_);
            value_.swap(value);
        }
        // `value` (the old pointer) is released here, outside the lock.
    }

private:
    struct Guard {
        explicit Guard(std::atomic_flag& flag) : flag(flag) {
            while (flag.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
        }
        ~Guard() { flag.clear(std::memory_order_release); }
        std::atomic_flag& flag;
    };

    mutable std::atomic_flag flag_ = ATOMIC_FLAG_INIT;
    std::shared_ptr<T> value_;
};

}  // namespace tovik
