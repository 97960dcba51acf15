#include "platform/dispatch/Clock.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <vector>

namespace tovik::platform {

namespace {

struct ListenerEntry {
    // Recursive, so that a listener may remove itself, or trigger another notification, while it
    // is being called.
    std::recursive_mutex callMutex;  // held while the listener runs; removal waits on it
    bool alive = true;
    Clock::ChangeListener listener;
};

// Process-wide state, leaked on purpose: threads may read the time while statics are destroyed.
struct ClockRegistry {
    std::mutex mutex;
    std::shared_ptr<Clock> systemClock = std::make_shared<SystemClock>();
    std::shared_ptr<Clock> current = systemClock;
    // The clock in force for the readers that must not wait (the time of an event on the crash path,
    // which may meet the registry's lock held by the crashed thread). Every clock ever installed stays
    // alive, so that a reader never holds a clock that is gone; tests install a few small ones.
    std::atomic<Clock*> currentRaw{systemClock.get()};
    std::vector<std::shared_ptr<Clock>> installed;
    std::mutex listenerMutex;
    int nextToken = 1;
    std::map<int, std::shared_ptr<ListenerEntry>> listeners;
};

ClockRegistry& registry() {
    static ClockRegistry* r = new ClockRegistry();
    return *r;
}

}  // namespace

std::shared_ptr<Clock> Clock::current() {
    auto& r = registry();
    std::lock_guard lock(r.mutex);
    return r.current;
}

std::mutex& Clock::registryMutexForTesting() { return registry().mutex; }

double Clock::nowMilliseconds() { return registry().currentRaw.load()->wallMilliseconds(); }

double Clock::uptime() { return registry().currentRaw.load()->uptimeSeconds(); }

void Clock::install(std::shared_ptr<Clock> clock) {
    auto& r = registry();
    {
        std::lock_guard lock(r.mutex);
        r.current = clock ? std::move(clock) : r.systemClock;
        if (r.current != r.systemClock && std::find(r.installed.begin(), r.installed.end(), r.current) == r.installed.end())
            r.installed.push_back(r.current);
        r.currentRaw.store(r.current.get());
    }
    notifyChanged();
}

int Clock::addChangeListener(ChangeListener listener) {
    auto& r = registry();
    auto entry = std::make_shared<ListenerEntry>();
    entry->listener = std::move(listener);
    std::lock_guard lock(r.listenerMutex);
    int token = r.nextToken++;
    r.listeners.emplace(token, std::move(entry));
    return token;
}

// Once this returns, the listener will not be started again, and a call running on another thread
// has finished. An unknown or already removed token does nothing. Do not call it holding a lock
// that the listener needs, since it waits for that listener.
void Clock::removeChangeListener(int token) {
    auto& r = registry();
    std::shared_ptr<ListenerEntry> entry;
    {
        std::lock_guard lock(r.listenerMutex);
        auto it = r.listeners.find(token);
        if (it == r.listeners.end()) return;
        entry = std::move(it->second);
        r.listeners.erase(it);
    }
    // Wait for a notification in progress on another thread (or re-enter on this one).
    std::lock_guard callLock(entry->callMutex);
    // A notification may have copied this entry before it was erased; the flag makes it skip the
    // call.
    entry->alive = false;
}

void Clock::notifyChanged() {
    auto& r = registry();
    // Listeners are called from a copy, without the list lock, so they may add or remove
    // listeners. The shared pointers keep removed entries valid until the loop ends.
    std::vector<std::shared_ptr<ListenerEntry>> entries;
    {
        std::lock_guard lock(r.listenerMutex);
        entries.reserve(r.listeners.size());
        for (auto& [token, entry] : r.listeners) entries.push_back(entry);
    }
    for (auto& entry : entries) {
        std::lock_guard callLock(entry->callMutex);
        if (entry->alive && entry->listener) entry->listener();
    }
}

double SystemClock::wallMilliseconds() const {
    using namespace std::chrono;
    return duration<double, std::milli>(system_clock::now().time_since_epoch()).count();
}

double SystemClock::uptimeSeconds() const {
    using namespace std::chrono;
    // The steady clock does not jump when the system's wall time is adjusted.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

ManualClock::ManualClock(double startWallMilliseconds, double startUptime)
    : wallMs_(startWallMilliseconds), uptime_(startUptime) {}

double ManualClock::wallMilliseconds() const { return wallMs_.load(); }

double ManualClock::uptimeSeconds() const { return uptime_.load(); }

void ManualClock::advance(double seconds) {
    if (!(seconds > 0) || !std::isfinite(seconds)) return;  // negative, zero and NaN do nothing
    {
        std::lock_guard lock(mutex_);
        wallMs_ += seconds * 1000.0;
        uptime_ += seconds;
    }
    Clock::notifyChanged();
}

void ManualClock::advanceUptimeTo(double uptime) {
    if (!std::isfinite(uptime)) return;
    {
        std::lock_guard lock(mutex_);
        // Uptime never runs backwards: a target at or before the present returns without
        // notifying.
        if (!(uptime > uptime_)) return;
        // The wall clock moves by the same span, computed before uptime_ is overwritten: from
        // uptime 10 and wall 5000, a target of 12.5 gives wall 7500.
        wallMs_ += (uptime - uptime_) * 1000.0;
        uptime_ = uptime;
    }
    Clock::notifyChanged();
}

// Changes wall time alone, in either direction; uptime stays put, as when a user resets the
// device's clock.
void ManualClock::setWallMilliseconds(double ms) {
    if (!std::isfinite(ms)) return;
    {
        std::lock_guard lock(mutex_);
        wallMs_ = ms;
    }
    Clock::notifyChanged();
}

}  // namespace tovik::platform
