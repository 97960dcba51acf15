#pragma once
// The platform's one exception type: a name, a reason, user information and the call stack captured
// where it was raised. Library code catches it around its steps; a queue or run-loop block that
// lets it escape hands it to the installed uncaught-exception handler.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace tovik::platform {

class TOVIK_EXPORT Exception : public std::exception {
public:
    Exception(std::string name, std::string reason, std::map<std::string, std::string> userInfo = {});

    const std::string& name() const { return name_; }
    const std::string& reason() const { return reason_; }
    const std::map<std::string, std::string>& userInfo() const { return userInfo_; }
    // Symbolised frames (one text per frame) captured in the constructor.
    const std::vector<std::string>& callStackSymbols() const { return callStack_; }
    const std::vector<void*>& callStackReturnAddresses() const { return addresses_; }
    const char* what() const noexcept override { return reason_.c_str(); }

    // Raises a platform Exception (as [NSException raise:format:]).
    [[noreturn]] static void raise(const std::string& name, const std::string& reason);

private:
    std::string name_;
    std::string reason_;
    std::map<std::string, std::string> userInfo_;
    std::vector<void*> addresses_;
    std::vector<std::string> callStack_;
};

// Common names.
inline constexpr const char* kInvalidArgumentException = "NSInvalidArgumentException";
inline constexpr const char* kRangeException = "NSRangeException";
inline constexpr const char* kInternalInconsistencyException = "NSInternalInconsistencyException";
inline constexpr const char* kInvalidUnarchiveOperationException = "NSInvalidUnarchiveOperationException";

// The process-wide uncaught-exception handler (as NSSetUncaughtExceptionHandler).
using UncaughtExceptionHandler = void (*)(const Exception&);
TOVIK_EXPORT void setUncaughtExceptionHandler(UncaughtExceptionHandler handler);
TOVIK_EXPORT UncaughtExceptionHandler getUncaughtExceptionHandler();
// Called by the task runners when a block lets an Exception escape: calls the handler, then aborts
// (as the platform does for an uncaught exception).
[[noreturn]] void reportUncaughtException(const Exception& exception);

}  // namespace tovik::platform
