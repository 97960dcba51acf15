#pragma once
// The debug delegate of the facade (Tovik::setDebugDelegate). Both operations are optional: the
// defaults do nothing, so a delegate overrides only what it wants to hear.
#include <string>

#include "TovikSDK/TovikExport.h"

namespace tovik {

class TOVIK_EXPORT TovikSDKDebugProtocol {
public:
    virtual ~TovikSDKDebugProtocol() = default;

    // Every session the library creates, with its identifier (on the thread that created it).
    virtual void didStartSession(const std::string& sessionId) { (void)sessionId; }
    // Every formatted line of the library's OS-log destination, on the thread that logged it. A line
    // the delegate logs from inside this call is not handed back to it.
    virtual void tovikDebugLog(const std::string& line) { (void)line; }
};

}  // namespace tovik
