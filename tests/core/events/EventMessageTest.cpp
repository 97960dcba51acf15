// The event batch: numbering, the device-information event, and the ordering that puts the opening
// events first and makes every time relative to the batch time.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/EventMessage.h"
#include "core/events/CustomEvent.h"
#include "core/events/DeviceInformationEvent.h"
#include "core/events/NativePageViewEvent.h"
#include "core/events/PageSizeEvent.h"
#include "core/events/SessionStartEvent.h"
#include "core/events/TapEvent.h"
#include "core/events/ViewStartEvent.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

namespace tovik {
namespace {

constexpr std::int64_t B = 1'700'000'000'000;

std::shared_ptr<EventMessage> emptyBatch(std::int64_t timeStamp = B) {
    return std::make_shared<EventMessage>("site", "user", "session", timeStamp, std::vector<AbstractEventPtr>{});
}

template <class E, class... Args>
std::shared_ptr<E> at(std::int64_t time, Args&&... args) {
    auto event = std::make_shared<E>(std::forward<Args>(args)...);
    event->setT(time);
    return event;
}

std::shared_ptr<CustomEvent> custom(std::int64_t time) {
    return at<CustomEvent>(time, 0, "", 0, "k", nlohmann::json::object());
}

std::vector<std::int64_t> times(const std::vector<AbstractEventPtr>& events) {
    std::vector<std::int64_t> out;
    for (const auto& e : events) out.push_back(e->t());
    return out;
}

class EventMessageTest : public ::testing::Test {
protected:
    void SetUp() override { platform::RunLoop::main().adoptCurrentThreadAsMain(); }
    void TearDown() override { EventMessage::setPageViewProvider(nullptr); }
};

TEST_F(EventMessageTest, NumbersEventsAndStampsOnlyThoseWithoutATime) {
    auto batch = emptyBatch();
    auto unstamped = std::make_shared<TapEvent>(0, 0, "p", "v");
    auto stamped = at<TapEvent>(555, 0, 0, "p", "v");
    batch->addEvent(unstamped, B + 10);
    batch->addEvent(stamped, B + 20);
    EXPECT_EQ(unstamped->id(), 0u);
    EXPECT_EQ(unstamped->t(), B + 10);
    EXPECT_EQ(stamped->id(), 1u);
    EXPECT_EQ(stamped->t(), 555);

    // An event already held is not added twice; only its number changes.
    batch->addEvent(unstamped, B + 99);
    EXPECT_EQ(batch->eventCount(), 2u);
    EXPECT_EQ(unstamped->id(), 2u);
    EXPECT_EQ(unstamped->t(), B + 10);

    EXPECT_THROW(batch->addEvent(nullptr, B), platform::Exception);
}

TEST_F(EventMessageTest, AddsOneDeviceInformationEventPerBatch) {
    auto batch = emptyBatch();
    batch->addDeviceInfoEvent();
    batch->addDeviceInfoEvent();
    ASSERT_EQ(batch->eventCount(), 1u);
    EXPECT_EQ(batch->eventsSet()[0]->eventType(), EventType::DeviceInformation);
}

// The worked example: session start +500, view start +2000, tap +1000, page view (page 1) +3000,
// page size (page 1) +3000 and two custom events at +4000.
TEST_F(EventMessageTest, WorkedOrderingExample) {
    auto batch = emptyBatch();
    auto start = at<SessionStartEvent>(B + 500, 0, "0", 0);
    auto viewStart = at<ViewStartEvent>(B + 2000, 0, "", 0);
    auto tap = at<TapEvent>(B + 1000, 1, 1, "p", "v");
    auto page = at<NativePageViewEvent>(B + 3000, 0, "", 0, "Home", "Home");
    auto size = at<PageSizeEvent>(B + 3000, 1, 1, 1, 1);
    auto customA = custom(B + 4000), customB = custom(B + 4000);
    for (AbstractEventPtr e : std::vector<AbstractEventPtr>{start, viewStart, tap, page, size, customA, customB}) {
        batch->addEvent(e, B);
    }
    page->setP(1);
    size->setP(1);

    batch->setOrderwise();

    EXPECT_EQ(batch->timeStamp(), B + 1986);
    const std::vector<AbstractEventPtr> expectedOrder{start, page, viewStart, tap, size, customA, customB};
    EXPECT_EQ(batch->eventsSet(), expectedOrder);
    EXPECT_EQ(times(batch->eventsSet()), (std::vector<std::int64_t>{0, 10, 14, 24, 34, 2014, 2017}));
}

TEST_F(EventMessageTest, OrderingRunsOnceAlsoAcrossAnArchiveRoundTrip) {
    auto batch = emptyBatch();
    batch->addEvent(at<SessionStartEvent>(B + 500, 0, "0", 0), B);
    batch->addEvent(at<ViewStartEvent>(B + 2000, 0, "", 0), B);
    batch->addEvent(custom(B + 2500), B);
    batch->addEvent(custom(B + 2500), B);
    batch->setOrderwise();
    const auto orderedTimes = times(batch->eventsSet());
    const auto orderedStamp = batch->timeStamp();

    batch->setOrderwise();
    EXPECT_EQ(times(batch->eventsSet()), orderedTimes);

    EventMessage::registerArchiveClasses();
    auto restored = platform::KeyedUnarchiver::unarchiveAs<EventMessage>(platform::KeyedArchiver::archivedData(*batch));
    ASSERT_TRUE(restored);
    EXPECT_TRUE(restored->didSetOrder());
    restored->setOrderwise();
    EXPECT_EQ(times(restored->eventsSet()), orderedTimes);
    EXPECT_EQ(restored->timeStamp(), orderedStamp);
}

// Custom events that share a time are spread by 3 ms; each is compared with the last one moved, or
// with the first when none was.
TEST_F(EventMessageTest, SpreadsCustomEventsWithEqualTimes) {
    const std::int64_t T = B + 100, U = B + 700;
    struct Case {
        std::vector<std::int64_t> in, out;
    };
    for (const Case& c : std::vector<Case>{{{T, T}, {T, T + 3}},
                                           {{T, T, T}, {T, T + 3, T}},
                                           {{T, U, T}, {T, U, T + 3}},
                                           {{T, T + 3, T + 3}, {T, T + 3, T + 3}}}) {
        auto batch = emptyBatch();
        std::vector<AbstractEventPtr> events;
        for (std::int64_t t : c.in) events.push_back(custom(t));
        for (const auto& e : events) batch->addEvent(e, B);
        batch->checkViewStartOrder();
        EXPECT_EQ(times(events), c.out);
    }
}

TEST_F(EventMessageTest, WithoutSessionStartOnlySpreadsPlacesSizesAndRetimes) {
    auto batch = emptyBatch(B);
    auto page = at<NativePageViewEvent>(B + 300'000, 0, "", 0, "A", "A");
    auto matched = at<PageSizeEvent>(B + 900'000, 1, 1, 1, 1);
    auto unmatched = at<PageSizeEvent>(B + 400'000, 1, 1, 1, 1);
    for (AbstractEventPtr e : std::vector<AbstractEventPtr>{page, matched, unmatched}) batch->addEvent(e, B);
    page->setP(0);
    matched->setP(0);
    unmatched->setP(5);  // no page view of page 5
    batch->setOrderwise();
    EXPECT_EQ(batch->timeStamp(), B);  // the least time is the batch time itself
    EXPECT_EQ(page->t(), 300'000);
    EXPECT_EQ(matched->t(), 300'001);
    EXPECT_EQ(unmatched->t(), 400'000);
}

// Without a page view and without one from the screen, the session start ends at 0 and the batch
// time 4 ms before its old value.
TEST_F(EventMessageTest, ViewStartWithoutAnyPageView) {
    auto batch = emptyBatch(B);
    auto start = at<SessionStartEvent>(B + 500, 0, "0", 0);
    auto viewStart = at<ViewStartEvent>(B + 2000, 0, "", 0);
    batch->addEvent(start, B);
    batch->addEvent(viewStart, B);
    batch->setOrderwise();
    EXPECT_EQ(start->t(), 0);
    EXPECT_EQ(batch->timeStamp(), B - 4);
}

// The screen's page view is fetched when a view start has none. On the main thread it is asked
// directly; from another thread through the main queue.
TEST_F(EventMessageTest, FetchesThePageViewOnTheMainThreadWithoutWaitingForItself) {
    for (bool fromBackground : {false, true}) {
        std::atomic<bool> askedOnMain{false};
        EventMessage::setPageViewProvider([&] {
            askedOnMain = platform::RunLoop::isMainThread();
            return std::make_shared<NativePageViewEvent>(0, "", 0, "Top", "Top");
        });
        auto batch = emptyBatch(B);
        auto start = at<SessionStartEvent>(B + 500, 0, "0", 0);
        auto viewStart = at<ViewStartEvent>(B + 2000, 0, "", 0);
        batch->addEvent(start, B);
        batch->addEvent(viewStart, B);

        if (fromBackground) {
            std::atomic<bool> done{false};
            std::thread uploader([&] {
                batch->setOrderwise();
                done = true;
            });
            EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }, 10));
            uploader.join();
        } else {
            batch->setOrderwise();
        }

        EXPECT_TRUE(askedOnMain);
        ASSERT_EQ(batch->eventCount(), 3u);
        AbstractEventPtr fetched;
        for (const auto& e : batch->eventsSet()) {
            if (e->eventType() == EventType::NativePageView) fetched = e;
        }
        ASSERT_TRUE(fetched);
        EXPECT_EQ(fetched->id(), 0u);
        EXPECT_EQ(fetched->p(), 0u);
        EXPECT_EQ(viewStart->t() - fetched->t(), 4);
        EXPECT_EQ(viewStart->t() - start->t(), 14);
    }
}

// By default the screen showing is named by the top controller under the key window's root.
TEST_F(EventMessageTest, FetchedPageViewNamesTheScreenShowing) {
    auto window = std::make_shared<platform::Window>();
    auto controller = std::make_shared<platform::ViewController>();
    controller->setTitle("Cart");
    window->setRootViewController(controller);
    window->makeKeyAndVisible();

    auto batch = emptyBatch(B);
    batch->addEvent(at<SessionStartEvent>(B + 500, 0, "0", 0), B);
    batch->addEvent(at<ViewStartEvent>(B + 2000, 0, "", 0), B);
    std::atomic<bool> done{false};
    std::thread uploader([&] {
        batch->setOrderwise();
        done = true;
    });
    EXPECT_TRUE(platform::RunLoop::main().runUntil([&] { return done.load(); }, 10));
    uploader.join();
    platform::Application::shared().resetForTesting();

    std::shared_ptr<NativePageViewEvent> fetched;
    for (const auto& e : batch->eventsSet()) {
        if (auto page = std::dynamic_pointer_cast<NativePageViewEvent>(e)) fetched = page;
    }
    ASSERT_TRUE(fetched);
    EXPECT_EQ(fetched->title(), "Cart");
}

// A relative time above 1,000,000 makes the last pass place the opening events again, on relative
// times: that pass must never make a relative time the batch time.
TEST_F(EventMessageTest, PlacementRerunKeepsTheBatchTime) {
    auto batch = emptyBatch(B);
    auto early = at<TapEvent>(B, 0, 0, "p", "v");
    auto start = at<SessionStartEvent>(B + 300'000, 0, "0", 0);
    auto page = at<NativePageViewEvent>(B + 300'010, 0, "", 0, "A", "A");
    auto late = at<TapEvent>(B + 3'000'000, 0, 0, "p", "v");
    for (AbstractEventPtr e : std::vector<AbstractEventPtr>{early, start, page, late}) batch->addEvent(e, B);

    batch->setOrderwise();

    // The least time (the early tap) is the batch time; the re-run would have made it 300,000 ms
    // after 1970.
    EXPECT_EQ(batch->timeStamp(), B);
    EXPECT_EQ(start->t(), 300'000);
    EXPECT_EQ(late->t(), 3'000'000);
}

// A relative time above 10,000,000 is replaced by id * 1000 + 1000 in the last pass.
TEST_F(EventMessageTest, LastPassRewritesHugeRelativeTimes) {
    auto batch = emptyBatch(B);
    auto first = at<TapEvent>(B + 1, 0, 0, "p", "v");
    auto huge = at<TapEvent>(B + 50'000'000, 0, 0, "p", "v");
    batch->addEvent(first, B);
    batch->addEvent(huge, B);
    batch->setOrderwise();
    EXPECT_EQ(huge->t(), 2000);  // id 1
    for (const auto& e : batch->eventsSet()) EXPECT_GE(e->t(), 0);
}

TEST_F(EventMessageTest, ArchiveKeepsIdentifiersEventsAndFlags) {
    auto batch = emptyBatch(B);
    batch->addEvent(at<TapEvent>(B + 5, 1, 2, "p", "v"), B);
    batch->addEvent(custom(B + 9), B);
    batch->setUploading(true);
    batch->setSessionPropertiesAdded(true);
    batch->setIsCurrentEventMessage(false);

    EventMessage::registerArchiveClasses();
    auto restored = platform::KeyedUnarchiver::unarchiveAs<EventMessage>(platform::KeyedArchiver::archivedData(*batch));
    ASSERT_TRUE(restored);
    EXPECT_EQ(restored->siteId(), "site");
    EXPECT_EQ(restored->userId(), "user");
    EXPECT_EQ(restored->sessionId(), "session");
    EXPECT_EQ(restored->timeStamp(), B);
    EXPECT_EQ(times(restored->eventsSet()), (std::vector<std::int64_t>{B + 5, B + 9}));
    EXPECT_TRUE(restored->uploading());
    EXPECT_FALSE(restored->uploaded());
    // Not archived: a restored batch is current again and gets its properties and device event anew.
    EXPECT_TRUE(restored->isCurrentEventMessage());
    EXPECT_FALSE(restored->sessionPropertiesAdded());
    EXPECT_FALSE(restored->deviceInfoEventAdded());
}

}  // namespace
}  // namespace tovik
