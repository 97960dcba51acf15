// Events offered from several threads while the uploader closes batches, and while the first
// session starts: nothing is lost and every batch numbers its events 0..n-1.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

#include "core/EventManager.h"
#include "core/events/CustomEvent.h"
#include "core/session/SessionTestSupport.h"

namespace tovik {
namespace {

using sessiontest::SessionFixture;

constexpr int kThreads = 4;
constexpr int kEventsPerThread = 2000;
constexpr int kEventsPerClose = 8;

class SessionConcurrencyTest : public SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        installFakes();
    }
    void installFakes() {
        installEnvironment();
        auto env = *manager().environment();
        env.facadePaused = [] { return false; };
        manager().setEnvironment(env);
    }

    static std::vector<EventMessagePtr> allBatches(const SessionPtr& session) {
        auto batches = session->eventMessages();
        batches.push_back(session->eventMessage());
        return batches;
    }

    // Every offered event exactly once, and each batch numbered 0..n-1 in its order.
    static void expectComplete(const SessionPtr& session, const std::set<const AbstractEvent*>& offered) {
        std::set<const AbstractEvent*> seen;
        std::size_t custom = 0;
        for (const auto& batch : allBatches(session)) {
            const auto events = batch->eventsSet();
            for (std::size_t i = 0; i < events.size(); ++i) {
                EXPECT_EQ(events[i]->id(), i);
                if (events[i]->eventType() == EventType::Custom) {
                    ++custom;
                    EXPECT_TRUE(seen.insert(events[i].get()).second) << "an event in two places";
                }
            }
        }
        EXPECT_EQ(custom, offered.size());
        EXPECT_EQ(seen, offered);
    }

    static std::vector<std::vector<AbstractEventPtr>> makeEvents() {
        std::vector<std::vector<AbstractEventPtr>> events(kThreads);
        for (auto& list : events) {
            for (int i = 0; i < kEventsPerThread; ++i) {
                list.push_back(std::make_shared<CustomEvent>(0, "", 0, "k", nlohmann::json::object()));
            }
        }
        return events;
    }
    static std::set<const AbstractEvent*> identities(const std::vector<std::vector<AbstractEventPtr>>& events) {
        std::set<const AbstractEvent*> out;
        for (const auto& list : events) {
            for (const auto& e : list) out.insert(e.get());
        }
        return out;
    }
};

TEST_F(SessionConcurrencyTest, AddingWhileBatchesCloseLosesNothing) {
    manager().startOrResumeSessionForceNewSession(true);
    SessionPtr session = manager().currentSession();
    ASSERT_TRUE(session);
    const auto events = makeEvents();

    std::atomic<int> writersLeft{kThreads};
    std::atomic<bool> closing{false};
    std::atomic<int> added{0};
    // The uploader closes the current batch and reads emptiness while the writers append (the writers
    // wait for it, so that a loaded machine cannot let them finish before it starts). It closes once a
    // few events have come in since its last close: every close adds an event of its own, so a closer
    // that spun freely on a loaded machine would make batches without end, each emptiness check
    // walking all of them.
    std::thread closer([&] {
        int closes = 0;
        int addedAtLastClose = 0;
        do {
            const int now = added.load();
            if (closes == 0 || now - addedAtLastClose >= kEventsPerClose || writersLeft.load() == 0) {
                session->enqueueEventMessage();
                (void)session->isEventsEmpty();
                addedAtLastClose = now;
                ++closes;
                closing.store(true);
            } else {
                std::this_thread::yield();
            }
        } while (writersLeft.load() > 0 || closes < 2);
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kThreads; ++w) {
        writers.emplace_back([&, w] {
            while (!closing.load()) std::this_thread::yield();
            for (const auto& e : events[w]) {
                EventManager::sharedManager().addEvent(e, 1'700'000'000'000ULL);
                added.fetch_add(1);
            }
            --writersLeft;
        });
    }
    for (auto& t : writers) t.join();
    closer.join();

    EXPECT_GT(session->eventMessages().size(), 1u);
    expectComplete(session, identities(events));
}

TEST_F(SessionConcurrencyTest, EventsRacingTheFirstSessionStartAreAllKept) {
    const auto events = makeEvents();
    std::vector<std::thread> writers;
    for (int w = 0; w < kThreads; ++w) {
        writers.emplace_back([&, w] {
            for (const auto& e : events[w]) manager().addEvent(e, 1'700'000'000'000ULL);
        });
    }
    // Start while the writers are under way: some events are buffered, others go straight in.
    while (manager().pendingEvents().empty()) std::this_thread::yield();
    manager().startOrResumeSessionForceNewSession(true);
    for (auto& t : writers) t.join();
    SessionPtr session = manager().currentSession();
    ASSERT_TRUE(session);
    // Buffered events join the session with the next accepted event.
    auto last = std::make_shared<CustomEvent>(0, "", 0, "last", nlohmann::json::object());
    manager().addEvent(last, 1);
    EXPECT_TRUE(manager().pendingEvents().empty());

    auto offered = identities(events);
    offered.insert(last.get());
    expectComplete(session, offered);
}

// Sessions start and end on the main thread while four threads add events: an event that finds the
// session ending (or the buffer being flushed into it) goes to the next session or back to the
// buffer, never nowhere.
TEST_F(SessionConcurrencyTest, EventsRacingSessionEndsAreInExactlyOneSessionOrTheBuffer) {
    constexpr int kRounds = 50;
    constexpr int kEventsEach = 400;
    for (int round = 0; round < kRounds; ++round) {
        manager().resetForRelaunch();
        installFakes();
        std::vector<std::vector<AbstractEventPtr>> events(kThreads);
        for (auto& list : events) {
            for (int i = 0; i < kEventsEach; ++i) {
                list.push_back(std::make_shared<CustomEvent>(0, "", 0, "k", nlohmann::json::object()));
            }
        }
        std::vector<SessionPtr> sessions;
        std::atomic<int> writersLeft{kThreads};
        std::vector<std::thread> writers;
        for (int w = 0; w < kThreads; ++w) {
            writers.emplace_back([&, w] {
                for (const auto& e : events[w]) manager().addEvent(e, 1'700'000'000'000ULL);
                --writersLeft;
            });
        }
        while (writersLeft.load() > 0) {
            manager().startOrResumeSessionForceNewSession(true);
            sessions.push_back(manager().currentSession());
            std::this_thread::yield();
            manager().stopRecordingNow();  // ends the session and lets it go
        }
        for (auto& t : writers) t.join();

        std::map<const AbstractEvent*, int> seen;
        for (const auto& session : sessions) {
            for (const auto& batch : allBatches(session)) {
                for (const auto& e : batch->eventsSet()) ++seen[e.get()];
            }
        }
        for (const auto& e : manager().pendingEvents()) ++seen[e.get()];
        int lost = 0, twice = 0;
        for (const auto& list : events) {
            for (const auto& e : list) {
                const int n = seen.count(e.get()) ? seen[e.get()] : 0;
                lost += n == 0;
                twice += n > 1;
            }
        }
        ASSERT_EQ(lost, 0) << "round " << round << ", " << sessions.size() << " sessions";
        ASSERT_EQ(twice, 0) << "round " << round;
    }
}

}  // namespace
}  // namespace tovik
