#pragma once
// Lets the crash path run once per process, whichever handler gets there first (an uncaught
// exception, a fatal signal, or both when the exception path aborts). Every operation is
// async-signal-safe: lock-free atomics, clock_gettime and nanosleep only.
namespace tovik {

class CrashPathGuard {
public:
    // True for the one caller that may run the crash path; it must call finish() afterwards.
    static bool begin();
    static void finish();
    // Waits until the crash path has finished, at most `seconds` (it may be stuck on the crashed
    // thread's state). Answers whether it finished.
    static bool waitForFinish(double seconds);
    static bool finished();
};

}  // namespace tovik
