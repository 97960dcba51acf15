/*
 * Keeps an insertion-ordered, duplicate-free list of sessions as an immutable snapshot behind an
 * atomic pointer. An edit copies the current snapshot, changes the copy and publishes it, so
 * fetching and archiving read one consistent list without entering the serial queue. Edits must
 * run one at a time, or two copies of the same snapshot would overwrite each other's change.
 */
#include "core/SessionQueue.h"

#include <algorithm>
#include <mutex>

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
