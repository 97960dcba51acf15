#include "facade/LogFormatter.h"

#include "facade/TovikPrivate.h"

namespace tovik {

std::string LogFormatter::formatLogMessage(const std::string& message) const {
    std::string line = "[TovikSDK] : " + message;
    if (facade_) facade_->postLogToDebugDelegate(line);
    return line;
}

}  // namespace tovik
