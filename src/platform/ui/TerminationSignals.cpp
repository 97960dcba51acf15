/*
 * Carries the first SIGTERM or SIGINT from the handler through a pipe to a detached watcher
 * thread, and from there to the main queue, where the application terminates before the process
 * ends by that signal. gHandling lets one signal through; another goes straight to
 * endAsTheDefaultWould. Installation makes the pipe, the watcher and the fork hook before the
 * handlers, because a signal can arrive as soon as a handler is set.
 */
#include "platform/ui/TerminationSignals.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/Application.h"

namespace tovik::platform {

namespace {

constexpr int kSignals[] = {SIGTERM, SIGINT};
// How long the main run loop has to take the notification before the process ends without it.
constexpr auto kMainThreadGrace = std::chrono::seconds(5);

int gPipe[2] = {-1, -1};
std::atomic<int> gHandling{0};      // the signal being handled, 0 before the first
std::atomic<bool> gForwarded[NSIG];  // the signals whose handler is ours

[[noreturn]] void endAsTheDefaultWould(int signal) {
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    ::sigaction(signal, &fallback, nullptr);
    // A signal is blocked while its handler runs, so without the unblocking raise would leave it
    // pending and return.
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    _exit(128 + signal);  // not reached: the default action of both signals ends the process
}

extern "C" void tovikTerminationSignalHandler(int signal) {
    int none = 0;
    if (!gHandling.compare_exchange_strong(none, signal)) endAsTheDefaultWould(signal);
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signal);
    while (::write(gPipe[1], &byte, 1) < 0 && errno == EINTR) {
    }
    errno = saved;
}

void watchForTerminationSignal() {
    unsigned char byte = 0;
    for (;;) {
        const ssize_t n = ::read(gPipe[0], &byte, 1);
        if (n == 1) break;
        if (n < 0 && errno == EINTR) continue;
        return;
    }
    const int signal = byte;
    auto taken = std::make_shared<std::atomic<bool>>(false);
    try {
        DispatchQueue::main()->async([signal, taken] {
            taken->store(true);
            try {
                Application::shared().terminate();
            } catch (...) {
            }
            endAsTheDefaultWould(signal);
        });
    } catch (...) {
        endAsTheDefaultWould(signal);
    }
    // Waits for the main block to start, not to finish, so a termination under way may take longer
    // than the grace time.
    const auto deadline = std::chrono::steady_clock::now() + kMainThreadGrace;
    while (!taken->load() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!taken->load()) endAsTheDefaultWould(signal);
    // The main thread runs the termination path and ends the process when it is done.
}

// The child shares the pipe with its parent: if the handler stayed, a signal to the child would
// wake the parent's watcher and end the parent.
void resetInForkedChild() {
    for (int signal : kSignals) {
        if (!gForwarded[signal].load()) continue;
        struct sigaction fallback {};
        fallback.sa_handler = SIG_DFL;
        sigemptyset(&fallback.sa_mask);
        ::sigaction(signal, &fallback, nullptr);
    }
}

bool hostLeftDefault(int signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) != 0) return false;
    // With SA_SIGINFO the other handler field is in use, so sa_handler can't be relied on.
    return !(current.sa_flags & SA_SIGINFO) && current.sa_handler == SIG_DFL;
}

}  // namespace

void installTerminationSignalForwarding() {
    static std::once_flag once;
    // A failed pipe or thread returns normally, which uses up the flag: there is no second try,
    // and the dispositions stay as they were.
    std::call_once(once, [] {
        bool any = false;
        for (int signal : kSignals) any |= hostLeftDefault(signal);
        if (!any) return;
        if (::pipe2(gPipe, O_CLOEXEC) != 0) return;
        try {
            std::thread(watchForTerminationSignal).detach();
        } catch (...) {
            return;
        }
        ::pthread_atfork(nullptr, nullptr, &resetInForkedChild);
        for (int signal : kSignals) {
            // Asked for each signal: if the host ignores SIGINT, SIGTERM alone is forwarded.
            if (!hostLeftDefault(signal)) continue;
            struct sigaction ours {};
            ours.sa_handler = &tovikTerminationSignalHandler;
            sigemptyset(&ours.sa_mask);
            ours.sa_flags = SA_RESTART;
            if (::sigaction(signal, &ours, nullptr) == 0) gForwarded[signal].store(true);
        }
    });
}

}  // namespace tovik::platform
