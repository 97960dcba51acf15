#pragma once
// The sessions that the session manager keeps until they are uploaded and dropped: the current one
// and the ended ones. Additions and removals run on the serial queue "TOVIK_SESSION_QUEUE"; readers
// get a consistent copy of the set without waiting for that queue, which is what lets the crash path
// archive the queue while another thread is changing it.
#include <atomic>
#include <memory>
#include <vector>

#include "core/Session.h"
#include "core/events/AtomicSharedPointer.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/KeyedArchive.h"

namespace tovik {

class SessionQueue : public platform::Codable {
public:
    SessionQueue();
    // A queue decoded from the archive: it only lists its sessions.
    explicit SessionQueue(std::vector<SessionPtr> sessions);

    // Each session is held once; an absent session is ignored.
    void enqueueSession(const SessionPtr& session);
    void removeSession(const SessionPtr& session);
    // The sessions, in no defined order (a copy).
    std::vector<SessionPtr> fetchSessions() const;

    // Keyed archive: "sessions".
    std::string archiveClassName() const override { return "SessionQueue"; }
    void encodeWithCoder(platform::KeyedArchiver& coder) const override;
    static std::shared_ptr<platform::Codable> decode(platform::KeyedUnarchiver& coder);
    static void registerArchiveClasses();

private:
    using SessionSet = std::vector<SessionPtr>;
    void change(const std::function<void(SessionSet&)>& edit);

    std::shared_ptr<platform::DispatchQueue> queue_;  // none for a decoded queue
    AtomicSharedPointer<const SessionSet> sessions_;
};

}  // namespace tovik
