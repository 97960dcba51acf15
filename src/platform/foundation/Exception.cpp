/*
 * Captures the call stack when an exception object is built and keeps one process-wide handler,
 * which runs just before the process aborts over an uncaught exception.
 */
#include "platform/foundation/Exception.h"

#include <execinfo.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace tovik::platform {

Exception::Exception(std::string name, std::string reason, std::map<std::string, std::string> userInfo)
    : name_(std::move(name)), reason_(std::move(reason)), userInfo_(std::move(userInfo)) {
    void* frames[64];
    int n = ::backtrace(frames, 64);
    addresses_.assign(frames, frames + n);
    // backtrace_symbols returns one malloc'd block, so a single free releases all the texts. When
    // it returns null, callStack_ stays empty but the raw addresses are still there.
    if (char** symbols = ::backtrace_symbols(frames, n)) {
        for (int i = 0; i < n; ++i) callStack_.emplace_back(symbols[i]);
        std::free(symbols);
    }
}

void Exception::raise(const std::string& name, const std::string& reason) { throw Exception(name, reason); }

namespace {
std::atomic<UncaughtExceptionHandler> gHandler{nullptr};
}

void setUncaughtExceptionHandler(UncaughtExceptionHandler handler) { gHandler.store(handler); }
UncaughtExceptionHandler getUncaughtExceptionHandler() { return gHandler.load(); }

void reportUncaughtException(const Exception& exception) {
    std::fprintf(stderr, "*** Terminating app due to uncaught exception '%s', reason: '%s'\n",
                 exception.name().c_str(), exception.reason().c_str());
    // A handler that returns does not save the process: abort follows.
    if (auto handler = gHandler.load()) handler(exception);
    std::abort();
}

}  // namespace tovik::platform
