#pragma once
// The events a batch was given, in arrival order, readable without the batch's lock. The crash path
// archives a batch from it when the lock is held by a thread that will not let go of it (the crashed
// thread itself, or one stuck behind it): the slots below the published count are written once,
// before the count, and never again, so a reader copies them without waiting for anyone.
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/events/AbstractEvent.h"

namespace tovik {

class ArrivalLog {
public:
    ArrivalLog() = default;
    ~ArrivalLog() {
        Chunk* chunk = first_.next.load(std::memory_order_relaxed);
        while (chunk) {
            Chunk* next = chunk->next.load(std::memory_order_relaxed);
            delete chunk;
            chunk = next;
        }
    }
    ArrivalLog(const ArrivalLog&) = delete;
    ArrivalLog& operator=(const ArrivalLog&) = delete;

    // One writer at a time (the batch's lock is held).
    void append(AbstractEventPtr event) {
        const std::size_t n = count_.load(std::memory_order_relaxed);
        const std::size_t slot = n % kChunkSize;
        if (n > 0 && slot == 0) {
            Chunk* chunk = new Chunk();
            last_->next.store(chunk, std::memory_order_release);
            last_ = chunk;
        }
        last_->slots[slot] = std::move(event);
        count_.store(n + 1, std::memory_order_release);
    }

    // Any thread, no lock.
    std::vector<AbstractEventPtr> snapshot() const {
        const std::size_t n = count_.load(std::memory_order_acquire);
        std::vector<AbstractEventPtr> out;
        out.reserve(n);
        const Chunk* chunk = &first_;
        for (std::size_t i = 0; i < n; ++i) {
            if (i > 0 && i % kChunkSize == 0) chunk = chunk->next.load(std::memory_order_acquire);
            out.push_back(chunk->slots[i % kChunkSize]);
        }
        return out;
    }

private:
    static constexpr std::size_t kChunkSize = 32;
    struct Chunk {
        AbstractEventPtr slots[kChunkSize];
        std::atomic<Chunk*> next{nullptr};
    };
    Chunk first_;
    Chunk* last_ = &first_;  // the writer's
    std::atomic<std::size_t> count_{0};
};

}  // namespace tovik
