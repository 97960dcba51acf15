#include "core/EventMessage.h"

#include <algorithm>
#include <utility>

#include "capture/UIViewController+Swizzle.h"
#include "core/DateUtilities.h"
#include "core/ViewControllerUtilities.h"
#include "core/events/DeviceInformationEvent.h"
#include "core/events/EventType.h"
#include "core/events/NativePageViewEvent.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/DispatchSemaphore.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/Exception.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

namespace tovik {

namespace {
// Offsets of the placement rules, in milliseconds.
constexpr std::int64_t kSessionStartBeforeLeast = 4;
constexpr std::int64_t kFetchedPageViewBeforeViewStart = 2;
constexpr std::int64_t kOpeningEventsBeforeViewStart = 4;
constexpr std::int64_t kLargestGapToViewStart = 1000;
constexpr std::int64_t kCustomEventSpread = 3;
constexpr std::int64_t kPageSizeAfterPageView = 1;
constexpr std::int64_t kLateEventStep = 10;
constexpr std::int64_t kSessionStartBeforePageView = 10;
// A time at or below this is relative, never a batch time.
constexpr std::int64_t kLeastBatchTime = 100'000;
// A relative time above this makes the last pass place the opening events again.
constexpr std::int64_t kLargestOrderedTime = 1'000'000;

std::mutex& providerMutex() {
    static std::mutex mutex;
    return mutex;
}
EventMessage::PageViewProvider& pageViewProvider() {
    static EventMessage::PageViewProvider provider;
    return provider;
}

void moveEvent(const AbstractEventPtr& event, std::int64_t time) {
    if (event) event->setT(time);
}

// How long the ordering waits for the main thread to name the screen; a main thread that does not
// answer in time leaves the batch without the page view rather than stalling the upload road.
constexpr double kPageViewFetchWait = 5.0;

// The page view of the screen now showing (main thread): the top controller under the key window's
// root controller.
AbstractEventPtr screenPageView() {
    auto keyWindow = platform::Application::shared().keyWindow();
    if (!keyWindow) return nullptr;
    auto top = ViewControllerUtilities::topViewControllerFromBase(keyWindow->rootViewController());
    if (!top) return nullptr;
    return UIViewControllerSwizzle::getPageViewEvent(*top);
}

std::int64_t currentMilliseconds() { return static_cast<std::int64_t>(DateUtilities::getCurrentTimeStamp()); }
}  // namespace

EventMessage::EventMessage(std::string siteId, std::string userId, std::string sessionId)
    : EventMessage(std::move(siteId), std::move(userId), std::move(sessionId), currentMilliseconds(), {}) {}

EventMessage::EventMessage(std::string siteId, std::string userId, std::string sessionId, std::int64_t timeStamp,
                           std::vector<AbstractEventPtr> events)
    : siteId_(std::move(siteId)), userId_(std::move(userId)), sessionId_(std::move(sessionId)), timeStamp_(timeStamp) {
    for (auto& event : events) {
        if (event && members_.insert(event.get()).second) {
            arrivals_.append(event);
            events_.push_back(std::move(event));
        }
    }
}

void EventMessage::setPageViewProvider(PageViewProvider provider) {
    std::lock_guard<std::mutex> lock(providerMutex());
    pageViewProvider() = std::move(provider);
}

void EventMessage::addEvent(const AbstractEventPtr& event, std::int64_t time) {
    if (!event) platform::Exception::raise(platform::kInvalidArgumentException, "attempt to add an absent event");
    std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
    addEventLocked(event, time);
}

bool EventMessage::addEventOnCrashPath(const AbstractEventPtr& event, std::int64_t time) {
    if (!event) platform::Exception::raise(platform::kInvalidArgumentException, "attempt to add an absent event");
    if (!eventsMutex_.lockOrGiveUpOnCrashPath()) return false;
    std::lock_guard<CrashSafeMutex> lock(eventsMutex_, std::adopt_lock);
    addEventLocked(event, time);
    return true;
}

void EventMessage::addEventLocked(const AbstractEventPtr& event, std::int64_t time) {
    event->setId(static_cast<std::uint64_t>(events_.size()));
    if (event->t() == 0) event->setT(time);
    if (members_.insert(event.get()).second) {
        arrivals_.append(event);
        events_.push_back(event);
    }
}

void EventMessage::appendDirectly(const AbstractEventPtr& event) {
    std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
    if (members_.insert(event.get()).second) {
        arrivals_.append(event);
        events_.push_back(event);
    }
}

void EventMessage::addDeviceInfoEvent() {
    if (deviceInfoEventAdded_.exchange(true)) return;
    try {
        addEvent(std::make_shared<DeviceInformationEvent>(0, std::string(), 0), currentMilliseconds());
    } catch (...) {
        deviceInfoEventAdded_.store(false);
    }
}

std::vector<AbstractEventPtr> EventMessage::eventsSet() const {
    std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
    return events_;
}

std::size_t EventMessage::eventCount() const {
    std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
    return events_.size();
}

std::int64_t EventMessage::leastTimeInEvents() const {
    std::int64_t least = timeStamp();
    std::lock_guard<CrashSafeMutex> lock(eventsMutex_);  // read in place: no snapshot needed for a minimum
    for (const auto& event : events_) least = std::min(least, event->t());
    return least;
}

void EventMessage::sortEvents() {
    std::lock_guard<CrashSafeMutex> lock(eventsMutex_);
    // The placement sorts the batch several times, mostly when it is in order already.
    const auto earlier = [](const AbstractEventPtr& a, const AbstractEventPtr& b) { return a->t() < b->t(); };
    if (std::is_sorted(events_.begin(), events_.end(), earlier)) return;
    // A stable sort of the times alone, then the events moved into their places once.
    std::vector<std::pair<std::int64_t, std::size_t>> keys;
    keys.reserve(events_.size());
    for (std::size_t i = 0; i < events_.size(); ++i) keys.emplace_back(events_[i]->t(), i);
    std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<AbstractEventPtr> sorted;
    sorted.reserve(events_.size());
    for (const auto& key : keys) sorted.push_back(std::move(events_[key.second]));
    events_ = std::move(sorted);
}

AbstractEventPtr EventMessage::fetchPageView() const {
    PageViewProvider provider;
    {
        std::lock_guard<std::mutex> lock(providerMutex());
        provider = pageViewProvider();
    }
    if (!provider) {
        // Without a key window there is no screen to name: no need to ask the main thread.
        if (!platform::Application::shared().keyWindow()) return nullptr;
        provider = screenPageView;
    }
    // On the main thread the screen is asked directly: a synchronous hop to the main queue from the
    // main thread would wait for itself.
    if (platform::RunLoop::isMainThread()) return provider();
    struct Answer {
        std::mutex mutex;
        AbstractEventPtr pageView;
        platform::DispatchSemaphore done{0};
    };
    auto answer = std::make_shared<Answer>();
    platform::DispatchQueue::main()->async([answer, provider] {
        AbstractEventPtr pageView;
        try {
            pageView = provider();
        } catch (...) {
        }
        {
            std::lock_guard<std::mutex> lock(answer->mutex);
            answer->pageView = std::move(pageView);
        }
        answer->done.signal();
    });
    if (!answer->done.wait(kPageViewFetchWait)) return nullptr;
    std::lock_guard<std::mutex> lock(answer->mutex);
    return answer->pageView;
}

void EventMessage::checkViewStartOrder() { checkViewStartOrder(true); }

void EventMessage::checkViewStartOrder(bool mayMoveTimeStamp) {
    try {
        AbstractEventPtr sessionStart, viewStart, pageView, referenceCustom;
        std::vector<AbstractEventPtr> pageViews, pageSizes;

        // 1. Find the opening events; spread custom events that share a time.
        for (const auto& event : eventsSet()) {
            if (!event) continue;
            const EventType type = event->eventType();
            if (!sessionStart && type == EventType::SessionStart) sessionStart = event;
            if (type == EventType::NativePageView) {
                if (!pageView) pageView = event;
                pageViews.push_back(event);
            } else if (!viewStart && type == EventType::ViewStart) {
                viewStart = event;
            }
            if (type == EventType::PageSize) pageSizes.push_back(event);
            if (type == EventType::Custom) {
                if (!referenceCustom) {
                    referenceCustom = event;
                } else if (event->t() == referenceCustom->t()) {
                    moveEvent(event, event->t() + kCustomEventSpread);
                    referenceCustom = event;
                }
            }
        }

        // 2. The session start first; with a video start, the page view and the session start just
        //    before it.
        if (sessionStart) {
            const std::int64_t least = leastTimeInEvents();
            if (sessionStart->t() != least) moveEvent(sessionStart, least - kSessionStartBeforeLeast);
            if (viewStart && !pageView) {
                AbstractEventPtr fetched = fetchPageView();
                if (fetched) {
                    fetched->setT(viewStart->t() - kFetchedPageViewBeforeViewStart);
                    appendDirectly(fetched);
                    pageView = fetched;
                }
            }
            if (viewStart) {
                if (viewStart->t() - sessionStart->t() > kLargestGapToViewStart) {
                    moveEvent(sessionStart, viewStart->t() - kOpeningEventsBeforeViewStart);
                }
                moveEvent(pageView, viewStart->t() - kOpeningEventsBeforeViewStart);
            }
        }

        // 3. Page sizes follow the page view of their page.
        if (!pageViews.empty() && !pageSizes.empty()) {
            for (const auto& size : pageSizes) {
                for (const auto& view : pageViews) {
                    if (view->p() == size->p()) {
                        moveEvent(size, view->t() + kPageSizeAfterPageView);
                        break;
                    }
                }
            }
        }

        // 4.
        sortEvents();

        // 5. Everything stamped at or before the video start moves behind it.
        if (sessionStart) {
            const std::int64_t least = leastTimeInEvents();
            if (sessionStart->t() != least) moveEvent(sessionStart, least - kSessionStartBeforeLeast);
            if (viewStart) {
                std::int64_t k = 1;
                for (const auto& event : eventsSet()) {
                    if (event == pageView || event == sessionStart || event == viewStart) continue;
                    if (event->t() <= viewStart->t()) {
                        moveEvent(event, viewStart->t() + kLateEventStep * k);
                        ++k;
                    }
                }
            }
        }

        // 6. The session start just before the page view; it gives the batch its time. Times are
        //    relative when the placement runs again from the last pass, and a relative time must
        //    never become the batch time.
        if (pageView) {
            moveEvent(sessionStart, pageView->t() - kSessionStartBeforePageView);
            if (mayMoveTimeStamp && sessionStart && sessionStart->t() > kLeastBatchTime) {
                timeStamp_.store(sessionStart->t());
            }
        }
    } catch (...) {
        // Ends the placement; the times moved so far stay moved.
    }
}

void EventMessage::setOrderwise() {
    if (didSetOrder_.exchange(true)) return;
    try {
        checkViewStartOrder(true);
        const std::int64_t least = leastTimeInEvents();
        for (const auto& event : eventsSet()) {
            const std::int64_t relative = event->t() - least;
            event->setT(relative < 0 ? 0 : relative);
        }
        if (least > kLeastBatchTime) timeStamp_.store(least);
    } catch (...) {
        return;
    }
    try {
        sortEvents();
        logEvents();
    } catch (...) {
    }
}

void EventMessage::logEvents() {
    try {
        for (const auto& event : eventsSet()) {
            event->applySerialisationEffects();  // the time rewrite; the dictionary itself is not needed
            if (event->t() > kLargestOrderedTime) checkViewStartOrder(false);
        }
    } catch (...) {
    }
}

std::size_t EventMessage::archivedSize() const {
    const std::size_t count = eventCount();
    {
        std::lock_guard lock(sizeMutex_);
        if (sizedEventCount_ == count) return archivedSize_;
    }
    const std::size_t size = platform::KeyedArchiver::archivedData(*this).size();
    std::lock_guard lock(sizeMutex_);
    sizedEventCount_ = count;
    archivedSize_ = size;
    return size;
}

void EventMessage::encodeWithCoder(platform::KeyedArchiver& coder) const {
    try {
        coder.encodeString("siteId", siteId_);
        coder.encodeString("userId", userId_);
        coder.encodeString("sessionId", sessionId_);
        // Every archive write waits for the events; only the crash path gives up after a bounded wait
        // rather than hang on a lock the crashed thread holds.
        std::vector<std::shared_ptr<const platform::Codable>> events;
        if (eventsMutex_.lockOrGiveUpOnCrashPath()) {
            std::lock_guard<CrashSafeMutex> lock(eventsMutex_, std::adopt_lock);
            events.assign(events_.begin(), events_.end());
        } else {
            // The crash path, the lock held by a thread that does not let go: the events in the order
            // they arrived, read without it.
            const std::vector<AbstractEventPtr> arrived = arrivals_.snapshot();
            events.assign(arrived.begin(), arrived.end());
        }
        coder.encodeObjects("eventsArrayString", events);
        coder.encodeInt64("ts", timeStamp());
        coder.encodeBool("order", didSetOrder());
        coder.encodeBool("uploaded", uploaded());
        coder.encodeBool("uploading", uploading());
    } catch (...) {
        // Ends the encoding.
    }
}

std::shared_ptr<platform::Codable> EventMessage::decode(platform::KeyedUnarchiver& coder) {
    try {
        std::string siteId = coder.decodeString("siteId");
        std::string userId = coder.decodeString("userId");
        std::string sessionId = coder.decodeString("sessionId");
        const std::int64_t timeStamp = coder.decodeInt64("ts");
        std::vector<AbstractEventPtr> events;
        for (const auto& object : coder.decodeObjects("eventsArrayString")) {
            if (auto event = std::dynamic_pointer_cast<AbstractEvent>(object)) events.push_back(std::move(event));
        }
        const bool order = coder.decodeBool("order");
        const bool uploaded = coder.decodeBool("uploaded");
        const bool uploading = coder.decodeBool("uploading");
        auto message = std::make_shared<EventMessage>(std::move(siteId), std::move(userId), std::move(sessionId),
                                                      timeStamp, std::move(events));
        message->didSetOrder_.store(order);
        message->uploaded_.store(uploaded);
        message->uploading_.store(uploading);
        return message;
    } catch (...) {
        // A batch that cannot be read comes back empty (it is then not re-queued).
        return std::make_shared<EventMessage>(std::string(), std::string(), std::string(), 0,
                                              std::vector<AbstractEventPtr>());
    }
}

void EventMessage::registerArchiveClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        AbstractEvent::registerArchiveClasses();
        platform::KeyedUnarchiver::registerClass("EventMessage", &EventMessage::decode);
    });
}

}  // namespace tovik
