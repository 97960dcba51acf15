#pragma once
// Crash capture. Tovik::initialize installs UncaughtExceptionHandler as the platform's
// uncaught-exception handler and SignalHandler for SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS and (only
// when its disposition was the default) SIGPIPE; Tovik::disable puts back what was there before.
//
// Both record the crash in the current session ("App Crash"), mark it crashed, end it and archive the
// session queue, and then let the process end as it would have without the library: the signal
// handler restores the previous disposition and raises the signal again, the exception handler calls
// the previous uncaught-exception handler and aborts.
#include <cstdint>

#include "TovikSDK/TovikExport.h"

namespace tovik {

namespace platform {
class Exception;
}

// The uncaught-exception handler: hands the exception to Tovik::handleCrash, then to the handler that
// was installed before initialize, then aborts.
TOVIK_EXPORT void UncaughtExceptionHandler(const platform::Exception& exception);
// The handler of the crash signals (runs on an alternate signal stack).
TOVIK_EXPORT void SignalHandler(int signal);

// Above UncaughtExceptionMaximum entries of SignalHandler in one process the handler records nothing
// (the process still ends by the signal).
inline constexpr std::int32_t UncaughtExceptionMaximum = 10;
inline constexpr int UncaughtExceptionHandlerSkipAddressCount = 4;
inline constexpr int UncaughtExceptionHandlerReportAddressCount = 5;
// The name of the exception that describes a signal, and the user-information key of its number.
inline constexpr const char* UncaughtExceptionHandlerSignalExceptionName = "UncaughtExceptionHandlerSignalExceptionName";
inline constexpr const char* UncaughtExceptionHandlerSignalKey = "UncaughtExceptionHandlerSignalKey";

}  // namespace tovik
