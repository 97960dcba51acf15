// The application lifecycle rules of the facade. Start-up only needs these entry points; the rules
// themselves (observers, activation, resignation, background idle end, page views) come with the
// lifecycle work and replace these bodies.
#include "TovikSDK/Tovik.h"

namespace tovik {

void Tovik::initializeObservers() {}

void Tovik::removeLifecycleObserversIfNeeded() {}

void Tovik::invalidateBackgroundIdleSessionTimer() {}

void Tovik::sendPageViewEvent() {}

}  // namespace tovik
