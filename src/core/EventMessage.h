#pragma once
// One batch of a session's events: the unit that is uploaded as one wire message. Before upload the
// batch puts its events in order and makes their times relative to the batch time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/events/AbstractEvent.h"
#include "core/events/ArrivalLog.h"
#include "core/support/CrashSafeMutex.h"
#include "platform/foundation/KeyedArchive.h"

namespace tovik {

class EventMessage : public platform::Codable, public std::enable_shared_from_this<EventMessage> {
public:
    // timeStamp = now (milliseconds since 1970, truncated), no events.
    EventMessage(std::string siteId, std::string userId, std::string sessionId);
    EventMessage(std::string siteId, std::string userId, std::string sessionId, std::int64_t timeStamp,
                 std::vector<AbstractEventPtr> events);

    EventMessage(const EventMessage&) = delete;
    EventMessage& operator=(const EventMessage&) = delete;

    // Appends an event (safe from any thread): its id becomes the number of events already held, and
    // an event without a time of its own takes `time`. An event already held only gets a new id. An
    // absent event raises the platform's exception.
    void addEvent(const AbstractEventPtr& event, std::int64_t time);
    // The crash path's addEvent: false, and nothing added, when the events' lock is held by a thread
    // that does not let go of it.
    bool addEventOnCrashPath(const AbstractEventPtr& event, std::int64_t time);
    // Adds one device-information event per batch.
    void addDeviceInfoEvent();

    // Places the opening events (session start, first page view, video start), page sizes and
    // custom events with equal times.
    void checkViewStartOrder();
    // The least of timeStamp and every event's time.
    std::int64_t leastTimeInEvents() const;
    // Orders and re-times the batch, once in its life (also across an archive round trip).
    void setOrderwise();
    // The final pass over the ordered events (applies the serialisation's time rewrite).
    void logEvents();

    const std::string& siteId() const { return siteId_; }
    const std::string& userId() const { return userId_; }
    const std::string& sessionId() const { return sessionId_; }
    std::int64_t timeStamp() const { return timeStamp_.load(); }
    // A snapshot of the events in their current order.
    std::vector<AbstractEventPtr> eventsSet() const;
    std::size_t eventCount() const;
    bool isEmpty() const { return eventCount() == 0; }
    // The bytes the batch takes in the session archive (its keyed-archive form, which is also what it
    // holds in memory in its smallest form); measured again whenever the number of its events changed.
    std::size_t archivedSize() const;

    bool isCurrentEventMessage() const { return isCurrentEventMessage_.load(); }
    void setIsCurrentEventMessage(bool value) { isCurrentEventMessage_.store(value); }
    bool uploaded() const { return uploaded_.load(); }
    void setUploaded(bool value) { uploaded_.store(value); }
    bool uploading() const { return uploading_.load(); }
    void setUploading(bool value) { uploading_.store(value); }
    // Tests and sets `uploading` in one step: true for the one caller that set it.
    bool beginUploading() {
        bool expected = false;
        return uploading_.compare_exchange_strong(expected, true);
    }
    bool sessionPropertiesAdded() const { return sessionPropertiesAdded_.load(); }
    void setSessionPropertiesAdded(bool value) { sessionPropertiesAdded_.store(value); }
    bool deviceInfoEventAdded() const { return deviceInfoEventAdded_.load(); }
    bool didSetOrder() const { return didSetOrder_.load(); }

    // Keyed archive: "siteId", "userId", "sessionId", "eventsArrayString", "ts", "order", "uploaded",
    // "uploading". A batch that cannot be decoded comes back empty.
    std::string archiveClassName() const override { return "EventMessage"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);
    static void registerArchiveClasses();

    // The page view of the screen now showing, asked for when a batch holds a video start but no page
    // view. It runs on the main thread. By default the top controller under the key window's root
    // names the screen; tests may answer instead (nullptr restores the default).
    // The lock of the events, for tests that hold it while the app crashes.
    CrashSafeMutex& eventsMutexForTesting() const { return eventsMutex_; }

    using PageViewProvider = std::function<AbstractEventPtr()>;
    static void setPageViewProvider(PageViewProvider provider);

private:
    void checkViewStartOrder(bool mayMoveTimeStamp);
    AbstractEventPtr fetchPageView() const;
    void sortEvents();
    void appendDirectly(const AbstractEventPtr& event);
    void addEventLocked(const AbstractEventPtr& event, std::int64_t time);

    std::string siteId_;
    std::string userId_;
    std::string sessionId_;
    std::atomic<std::int64_t> timeStamp_{0};

    mutable CrashSafeMutex eventsMutex_;  // guards events_ and members_
    std::vector<AbstractEventPtr> events_;
    std::unordered_set<const AbstractEvent*> members_;
    ArrivalLog arrivals_;  // every member, in arrival order; read without the lock by the crash path

    std::atomic<bool> isCurrentEventMessage_{true};
    std::atomic<bool> uploaded_{false};
    std::atomic<bool> uploading_{false};
    std::atomic<bool> sessionPropertiesAdded_{false};
    std::atomic<bool> deviceInfoEventAdded_{false};
    std::atomic<bool> didSetOrder_{false};

    mutable std::mutex sizeMutex_;  // guards the two below
    mutable std::size_t sizedEventCount_ = static_cast<std::size_t>(-1);
    mutable std::size_t archivedSize_ = 0;
};

using EventMessagePtr = std::shared_ptr<EventMessage>;

}  // namespace tovik
