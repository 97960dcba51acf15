// Crash capture of the facade. Start-up installs the handlers through these entry points; the
// handlers (uncaught exception and signals) come with the crash-capture work and replace these bodies.
#include "TovikSDK/Tovik.h"

namespace tovik {

void Tovik::installUncaughtExceptionHandler() {}

void Tovik::installSignalHandlers() {}

}  // namespace tovik
