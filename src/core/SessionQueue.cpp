#include "core/SessionQueue.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <mutex>

#include "core/support/LibraryLogger.h"

namespace tovik {

SessionQueue::SessionQueue()
    : queue_(platform::DispatchQueue::serial("TOVIK_SESSION_QUEUE")), sessions_(std::make_shared<const SessionSet>()) {
    registerArchiveClasses();
}

SessionQueue::SessionQueue(std::vector<SessionPtr> sessions) : sessions_(std::make_shared<const SessionSet>()) {
    SessionSet unique;
    for (auto& session : sessions) {
        // Nulls and repeats are dropped and the first occurrence keeps its place: {A, null, B, A}
        // becomes {A, B}.
        if (session && std::find(unique.begin(), unique.end(), session) == unique.end()) unique.push_back(session);
    }
    sessions_.store(std::make_shared<const SessionSet>(std::move(unique)));
}

// The edit must not call back into change, since the mutex branch is not recursive.
void SessionQueue::change(const std::function<void(SessionSet&)>& edit) {
    auto apply = [this, &edit] {
        SessionSet next = *sessions_.load();
        edit(next);
        sessions_.store(std::make_shared<const SessionSet>(std::move(next)));
    };
    if (queue_) {
        queue_->sync(apply);
    } else {
        // A decoded queue has no serial queue of its own; it is changed only while it is read back.
        static std::mutex decodedMutex;
        std::lock_guard<std::mutex> lock(decodedMutex);
        apply();
    }
}

void SessionQueue::enqueueSession(const SessionPtr& session) {
    if (!session) return;
    change([&](SessionSet& set) {
        // Equality is by pointer, so two distinct Session objects with the same content would both
        // be kept.
        if (std::find(set.begin(), set.end(), session) == set.end()) set.push_back(session);
    });
}

void SessionQueue::removeSession(const SessionPtr& session) {
    if (!session) return;
    change([&](SessionSet& set) { set.erase(std::remove(set.begin(), set.end(), session), set.end()); });
}

std::vector<SessionPtr> SessionQueue::fetchSessions() const { return *sessions_.load(); }

namespace {
std::atomic<std::size_t> undeliveredCap{SessionQueue::kDefaultUndeliveredBatchesCap};
}  // namespace

std::size_t SessionQueue::undeliveredBatchesCap() { return undeliveredCap.load(); }

void SessionQueue::setUndeliveredBatchesCapForTesting(std::size_t bytes) {
    undeliveredCap.store(bytes == 0 ? kDefaultUndeliveredBatchesCap : bytes);
}

std::size_t SessionQueue::batchBytes(const std::vector<SessionPtr>& sessions) {
    std::size_t total = 0;
    for (const auto& session : sessions) {
        if (!session) continue;
        if (auto current = session->eventMessage()) total += current->archivedSize();
        for (const auto& batch : session->eventMessages())
            if (batch) total += batch->archivedSize();
    }
    return total;
}

std::size_t SessionQueue::limitUndeliveredBatches(const std::vector<SessionPtr>& sessions, std::size_t cap) {
    // One at a time: two roads that each saw the total over the cap would drop twice as much.
    static std::mutex limitMutex;
    std::lock_guard lock(limitMutex);

    struct Held {
        SessionPtr session;
        EventMessagePtr batch;
        std::size_t bytes;
        bool delivered;
        std::int64_t time;
        std::size_t order;  // closing order within the session
    };
    std::vector<Held> closed;
    std::size_t total = 0;
    for (const auto& session : sessions) {
        if (!session) continue;
        if (auto current = session->eventMessage()) total += current->archivedSize();
        std::size_t order = 0;
        for (const auto& batch : session->eventMessages()) {
            if (!batch) continue;
            const std::size_t bytes = batch->archivedSize();
            total += bytes;
            closed.push_back({session, batch, bytes, batch->uploaded(), batch->timeStamp(), order++});
        }
    }
    if (total <= cap) return 0;

    std::stable_sort(closed.begin(), closed.end(), [](const Held& a, const Held& b) {
        if (a.delivered != b.delivered) return a.delivered;
        if (a.time != b.time) return a.time < b.time;
        if (a.session != b.session) return std::less<const Session*>()(a.session.get(), b.session.get());
        return a.order < b.order;
    });
    std::size_t dropped = 0;
    for (const auto& held : closed) {
        if (total <= cap) break;
        held.session->dequeueEventMessage(held.batch);
        total -= std::min(total, held.bytes);
        ++dropped;
        if (!held.delivered) {
            libraryLogger()->warn(
                "Undelivered events over their cap of {} bytes: dropped the oldest batch of session {}, {} events",
                cap, held.session->sessionId(), held.batch->eventCount());
        }
    }
    return dropped;
}

void SessionQueue::encodeWithCoder(platform::KeyedArchiver& coder) const {
    std::shared_ptr<const SessionSet> snapshot = sessions_.load();
    // These pointers share ownership, so a session removed during encoding stays alive until it is
    // written.
    std::vector<std::shared_ptr<const platform::Codable>> sessions(snapshot->begin(), snapshot->end());
    coder.encodeObjects("sessions", sessions);
}

std::shared_ptr<platform::Codable> SessionQueue::decode(platform::KeyedUnarchiver& coder) {
    std::vector<SessionPtr> sessions;
    for (const auto& object : coder.decodeObjects("sessions")) {
        // Null entries and objects of another type fail the cast and are skipped.
        if (auto session = std::dynamic_pointer_cast<Session>(object)) sessions.push_back(std::move(session));
    }
    return std::make_shared<SessionQueue>(std::move(sessions));
}

void SessionQueue::registerArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        Session::registerArchiveClasses();
        platform::KeyedUnarchiver::registerClass("SessionQueue", &SessionQueue::decode);
    });
}

}  // namespace tovik
