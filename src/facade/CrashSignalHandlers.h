#pragma once
// Installs SignalHandler for the crash signals and puts back what was there before.
//
// The handler itself does only async-signal-safe work: it counts, wakes a crash-writer thread made
// at install time and waits for it a bounded time. The writer records the crash and archives the
// session on an ordinary thread, so a lock or the allocator held by the crashed thread can at worst
// cost the record, never hang the process. Then the previous disposition is restored and the signal
// raised again, so the process ends as it would have without the library.
#include <atomic>
#include <cstdint>

#include "facade/TovikPrivate.h"

namespace tovik {

// Times SignalHandler was entered in this process; never reset (UncaughtExceptionMaximum).
extern std::atomic<std::int32_t> UncaughtExceptionCount;

class CrashSignalHandlers {
public:
    // What the crash path is given for signal `signal`: the signal exception's name, the reason
    // "Signal %d was raised." and the signal number, as an integer number, under
    // UncaughtExceptionHandlerSignalKey. Never raised, so it has no call stack.
    static TovikPrivate::CrashDescription signalCrashDescription(int signal);
    // SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS and SIGPIPE, in that order; SIGPIPE only when its
    // disposition is the default (a host that ignores it keeps running). The dispositions in force
    // are kept; installing again while installed keeps the first ones. The calling thread gets an
    // alternate signal stack.
    static void install();
    // Puts back the kept dispositions.
    static void restorePrevious();
    static bool isInstalled(int signal);
    // The longest the handler waits for the writer (seconds).
    static constexpr double kCrashPathWait = 5.0;
};

}  // namespace tovik
