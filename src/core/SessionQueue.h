#pragma once
// The sessions that the session manager keeps until they are uploaded and dropped: the current one
// and the ended ones. Additions and removals run on the serial queue "TOVIK_SESSION_QUEUE"; readers
// get a consistent copy of the set without waiting for that queue, which is what lets the crash path
// archive the queue while another thread is changing it.
#include <atomic>
#include <cstddef>
#include <memory>
#include <vector>

#include "core/Session.h"
#include "core/support/AtomicSharedPointer.h"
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

    // The cap on the bytes that the batches of the queued sessions may take, in memory and in the
    // session archive alike (each batch counted at its archived size, see EventMessage::archivedSize):
    // while the collector takes nothing, the oldest batches are dropped first beyond it.
    static constexpr std::size_t kDefaultUndeliveredBatchesCap = 10u * 1024u * 1024u;
    static std::size_t undeliveredBatchesCap();
    // For tests: another cap (0 restores the default).
    static void setUndeliveredBatchesCapForTesting(std::size_t bytes);
    // The bytes the batches of `sessions` take: every current and closed batch.
    static std::size_t batchBytes(const std::vector<SessionPtr>& sessions);
    // Drops closed batches of `sessions` until their batches take at most `cap` bytes: first those the
    // collector has accepted already (the next pass would remove them), then the oldest (by batch time)
    // of those not delivered, each drop logged with the number of events it held. Current batches are
    // counted but never dropped. Returns the batches dropped.
    static std::size_t limitUndeliveredBatches(const std::vector<SessionPtr>& sessions, std::size_t cap);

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
