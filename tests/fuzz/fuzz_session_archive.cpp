// The session archive as a launch reads it: unarchived as a session queue (a malformed archive raises
// the platform's catchable exception), then every restored session, batch and event is read as the
// restore and the upload road read them.
#include "core/Session.h"
#include "core/SessionQueue.h"
#include "fuzz/FuzzSupport.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/KeyedArchive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tovik::fuzz::setUpOnce();
    static const bool registered = [] {
        tovik::SessionQueue::registerArchiveClasses();
        return true;
    }();
    (void)registered;
    std::vector<std::uint8_t> bytes(data, data + size);
    try {
        auto queue = tovik::platform::KeyedUnarchiver::unarchiveAs<tovik::SessionQueue>(bytes);
        if (!queue) return 0;
        for (const auto& session : queue->fetchSessions()) {
            if (!session) continue;
            (void)session->isEventsEmpty();
            auto batches = session->eventMessages();
            if (auto current = session->eventMessage()) batches.push_back(current);
            for (const auto& batch : batches) {
                if (!batch) continue;
                for (const auto& event : batch->eventsSet()) {
                    if (!event) continue;
                    try {
                        (void)event->asJsonDictionary().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
                    } catch (const std::exception&) {
                        // an event whose serialising throws is sent as an empty object
                    }
                }
            }
        }
    } catch (const tovik::platform::Exception&) {
        // the malformed-archive road
    }
    return 0;
}
