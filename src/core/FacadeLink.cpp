#include "core/FacadeLink.h"

#include "core/support/AtomicSharedPointer.h"

namespace tovik {

namespace {

AtomicSharedPointer<const FacadeLink::Calls>& installed() {
    // Never destroyed: background queues may still call up while the process exits.
    static auto* slot = new AtomicSharedPointer<const FacadeLink::Calls>(std::make_shared<const FacadeLink::Calls>());
    return *slot;
}

}  // namespace

void FacadeLink::install(Calls calls) { installed().store(std::make_shared<const Calls>(std::move(calls))); }

std::shared_ptr<const FacadeLink::Calls> FacadeLink::calls() { return installed().load(); }

}  // namespace tovik
