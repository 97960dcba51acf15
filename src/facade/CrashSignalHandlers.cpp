#include "facade/CrashSignalHandlers.h"

#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>
#include <thread>

#include "facade/TovikPrivate.h"
#include "TovikSDK/TovikCrashCapture.h"
#include "facade/CrashPathGuard.h"

namespace tovik {

std::atomic<std::int32_t> UncaughtExceptionCount{0};

namespace {

constexpr int kCrashSignals[] = {SIGABRT, SIGILL, SIGSEGV, SIGFPE, SIGBUS, SIGPIPE};

// Plain storage only: read by the handler.
struct sigaction gPrevious[NSIG];
std::atomic<bool> gInstalled[NSIG];
std::mutex gInstallMutex;  // install / restore (never taken by the handler)

// The alternate stack of the installing thread: the handler needs little, but a stack overflow leaves
// none of the thread's own.
constexpr std::size_t kAltStackSize = 256 * 1024;
alignas(16) char gAltStack[kAltStackSize];

// The crash-writer thread of this process.
sem_t gWake;
std::atomic<int> gPendingSignal{0};
std::atomic<pid_t> gWriterPid{0};
std::atomic<pid_t> gWriterTid{0};

pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

void runCrashPath(int signal) {
    try {
        TovikPrivate::mainInstance().handleCrash(CrashSignalHandlers::signalCrashDescription(signal));
    } catch (...) {
    }
}

void writerLoop() {
    gWriterTid.store(currentTid());
    for (;;) {
        while (::sem_wait(&gWake) == -1 && errno == EINTR) {
        }
        const int signal = gPendingSignal.load();
        if (signal == 0) continue;
        runCrashPath(signal);
        CrashPathGuard::finish();
        return;  // the crash path runs once per process
    }
}

// Made once per process (a forked child makes its own: threads do not survive fork).
void ensureWriterThread() {
    const pid_t pid = ::getpid();
    if (gWriterPid.load() == pid) return;
    if (::sem_init(&gWake, 0, 0) != 0) return;
    gWriterTid.store(0);
    try {
        std::thread(writerLoop).detach();
    } catch (...) {
        return;  // no writer: the handler records inline
    }
    gWriterPid.store(pid);
}

void ensureAlternateStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) == 0 && !(current.ss_flags & SS_DISABLE)) return;  // has one
    stack_t stack{};
    stack.ss_sp = gAltStack;
    stack.ss_size = kAltStackSize;
    stack.ss_flags = 0;
    ::sigaltstack(&stack, nullptr);
}

extern "C" void tovikCrashSignalTrampoline(int signal, siginfo_t*, void*) { SignalHandler(signal); }

bool isOurs(const struct sigaction& action) {
    return (action.sa_flags & SA_SIGINFO) && action.sa_sigaction == &tovikCrashSignalTrampoline;
}

// The crash path once, then back to the previous disposition.
void recordCrashOnce(int signal) {
    const pid_t tid = currentTid();
    const bool writerReady = gWriterPid.load() == ::getpid() && gWriterTid.load() != 0;
    if (CrashPathGuard::begin()) {
        if (writerReady && tid != gWriterTid.load()) {
            gPendingSignal.store(signal);
            ::sem_post(&gWake);
            CrashPathGuard::waitForFinish(CrashSignalHandlers::kCrashPathWait);
        } else {
            runCrashPath(signal);
            CrashPathGuard::finish();
        }
        return;
    }
    // Another thread (or the exception path) is recording: let it finish, unless this is the writer
    // itself faulting inside the crash path.
    if (writerReady && tid == gWriterTid.load()) return;
    CrashPathGuard::waitForFinish(CrashSignalHandlers::kCrashPathWait);
}

}  // namespace

void SignalHandler(int signal) {
    const int savedErrno = errno;
    const std::int32_t count = UncaughtExceptionCount.fetch_add(1) + 1;
    if (count <= UncaughtExceptionMaximum) recordCrashOnce(signal);

    // Returning with our handler still in place would send a faulting thread straight back into its
    // fault, for ever: the previous disposition comes back and the signal is raised again. It is
    // blocked while this handler runs, so it is delivered (with the previous disposition) on return,
    // and a real fault that re-executes meets that disposition too.
    if (signal > 0 && signal < NSIG) {
        if (gInstalled[signal].load()) {
            ::sigaction(signal, &gPrevious[signal], nullptr);
        } else {
            struct sigaction fallback {};
            fallback.sa_handler = SIG_DFL;
            sigemptyset(&fallback.sa_mask);
            ::sigaction(signal, &fallback, nullptr);
        }
    }
    ::raise(signal);
    errno = savedErrno;
}

TovikPrivate::CrashDescription CrashSignalHandlers::signalCrashDescription(int signal) {
    char reason[64];
    std::snprintf(reason, sizeof reason, "Signal %d was raised.", signal);
    TovikPrivate::CrashDescription crash;
    crash.name = UncaughtExceptionHandlerSignalExceptionName;
    crash.reason = reason;
    crash.userInfo[UncaughtExceptionHandlerSignalKey] = signal;
    return crash;
}

void CrashSignalHandlers::install() {
    std::lock_guard<std::mutex> lock(gInstallMutex);
    ensureWriterThread();
    ensureAlternateStack();
    for (int signal : kCrashSignals) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0) continue;
        if (isOurs(current)) continue;  // installed: keep what was there first
        if (signal == SIGPIPE && !(current.sa_flags & SA_SIGINFO) && current.sa_handler != SIG_DFL) continue;
        if (signal == SIGPIPE && (current.sa_flags & SA_SIGINFO)) continue;  // the host's own handler
        gPrevious[signal] = current;
        struct sigaction ours {};
        ours.sa_sigaction = &tovikCrashSignalTrampoline;
        ours.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&ours.sa_mask);
        if (::sigaction(signal, &ours, nullptr) == 0) gInstalled[signal].store(true);
    }
}

void CrashSignalHandlers::restorePrevious() {
    std::lock_guard<std::mutex> lock(gInstallMutex);
    for (int signal : kCrashSignals) {
        if (!gInstalled[signal].load()) continue;
        ::sigaction(signal, &gPrevious[signal], nullptr);
        gInstalled[signal].store(false);
    }
}

bool CrashSignalHandlers::isInstalled(int signal) {
    return signal > 0 && signal < NSIG && gInstalled[signal].load();
}

}  // namespace tovik
