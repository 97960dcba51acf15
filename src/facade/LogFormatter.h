#pragma once
// The line format of the library's OS-log destination: "[TovikSDK] : <message>". Each formatted line
// is also handed to the facade's debug delegate (TovikPrivate::postLogToDebugDelegate).
#include <string>

namespace tovik {

class TovikPrivate;

class LogFormatter {
public:
    // `facade` receives the lines; it is the single instance, which outlives every formatter (the
    // formatter is made while that instance is created, so it must not look it up itself).
    explicit LogFormatter(TovikPrivate* facade) : facade_(facade) {}

    std::string formatLogMessage(const std::string& message) const;

private:
    TovikPrivate* facade_;
};

}  // namespace tovik
