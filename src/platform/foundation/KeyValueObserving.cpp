/*
 * Keeps a process-wide list of observations behind one mutex, while each controller remembers the
 * ids of those it added. An announcement drops entries whose object is gone, collects the matching
 * handlers under the lock and runs them after releasing it. Removal goes by id, so a controller
 * cannot take away another's observations. The same mutex also guards every controller's ids_.
 */
#include "platform/foundation/KeyValueObserving.h"

#include <algorithm>
#include <map>

namespace tovik::platform {

namespace {

struct Observation {
    std::uint64_t id;
    std::weak_ptr<void> object;
    const void* address;
    std::string keyPath;
    std::shared_ptr<KVOController::Handler> handler;
};

std::mutex gMutex;
std::uint64_t gNextId = 1;
std::vector<Observation> gObservations;

void pruneLocked() {
    gObservations.erase(std::remove_if(gObservations.begin(), gObservations.end(),
                                       [](const Observation& o) { return o.object.expired(); }),
                        gObservations.end());
}

}  // namespace

void KeyValueObserving::didChangeValueForKey(const void* object, const std::string& keyPath) {
    // Holds strong references to the object and the handlers until the calls are done, so a
    // handler may remove itself. One that is unobserved after this list is built still runs for
    // this announcement.
    std::vector<std::pair<std::shared_ptr<void>, std::shared_ptr<KVOController::Handler>>> run;
    {
        std::lock_guard lock(gMutex);
        pruneLocked();
        for (const auto& o : gObservations) {
            if (o.address != object || o.keyPath != keyPath) continue;
            auto alive = o.object.lock();
            // The object can be freed between the pruning and this point, so lock() may still give
            // null.
            if (alive && alive.get() == object) run.emplace_back(std::move(alive), o.handler);
        }
    }
    for (auto& [alive, handler] : run)
        if (*handler) (*handler)();
}

std::size_t KeyValueObserving::observationCount() {
    std::lock_guard lock(gMutex);
    pruneLocked();
    return gObservations.size();
}

KVOController::~KVOController() { unobserveAll(); }

void KVOController::observe(const std::shared_ptr<void>& object, const std::string& keyPath, unsigned options,
                            Handler handler) {
    if (!object) return;
    auto shared = std::make_shared<Handler>(std::move(handler));
    {
        std::lock_guard lock(gMutex);
        pruneLocked();
        const auto id = gNextId++;
        gObservations.push_back({id, object, object.get(), keyPath, shared});
        ids_.push_back(id);
    }
    // Called after the lock is released, because gMutex is not recursive and the handler may
    // itself observe or announce.
    if ((options & Initial) && *shared) (*shared)();
}

void KVOController::unobserve(const void* object, const std::string& keyPath) {
    std::lock_guard lock(gMutex);
    gObservations.erase(std::remove_if(gObservations.begin(), gObservations.end(),
                                       [&](const Observation& o) {
                                           // Ids stay in ids_ after this removal; since gNextId
                                           // only counts up, a leftover id matches nothing later.
                                           const bool mine = std::find(ids_.begin(), ids_.end(), o.id) != ids_.end();
                                           return mine && o.address == object && o.keyPath == keyPath;
                                       }),
                        gObservations.end());
}

void KVOController::unobserveAll() {
    std::lock_guard lock(gMutex);
    gObservations.erase(std::remove_if(gObservations.begin(), gObservations.end(),
                                       [&](const Observation& o) {
                                           return std::find(ids_.begin(), ids_.end(), o.id) != ids_.end();
                                       }),
                        gObservations.end());
    ids_.clear();
}

}  // namespace tovik::platform
