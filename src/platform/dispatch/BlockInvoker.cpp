#include "platform/dispatch/BlockInvoker.h"

#include <cxxabi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Exception.h"

namespace tovik::platform {

namespace {

thread_local std::vector<const DispatchQueue*> tQueueStack;

class QueueFrame {
public:
    explicit QueueFrame(const DispatchQueue* queue) { tQueueStack.push_back(queue); }
    ~QueueFrame() { tQueueStack.pop_back(); }
    QueueFrame(const QueueFrame&) = delete;
    QueueFrame& operator=(const QueueFrame&) = delete;
};

// The type name of the exception being handled ("std::runtime_error"), or a stand-in.
std::string currentExceptionTypeName() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (!type) return "C++ exception";
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type->name(), nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type->name());
}

[[noreturn]] void reportForeignException(std::string_view where, const std::string& reason) {
    const std::string name = currentExceptionTypeName();
    std::fprintf(stderr, "TovikPlatform: a block on %.*s let a %s escape: %s\n", static_cast<int>(where.size()),
                 where.data(), name.c_str(), reason.c_str());
    reportUncaughtException(Exception(name, reason));
}

}  // namespace

void BlockInvoker::invoke(const std::function<void()>& block, std::string_view where) {
    if (!block) return;
    // As on the platform, nothing escapes a block quietly: an exception the block did not catch is
    // uncaught, goes to the uncaught-exception handler (which records the crash) and ends the process.
    // Going on would leave the app running in whatever state the block was interrupted in.
    try {
        block();
    } catch (const Exception& exception) {
        reportUncaughtException(exception);
    } catch (const std::exception& exception) {
        reportForeignException(where, exception.what());
    } catch (...) {
        reportForeignException(where, "an exception that is not a std::exception");
    }
}

void BlockInvoker::invokeOn(const DispatchQueue* queue, const std::function<void()>& block) {
    QueueFrame frame(queue);
    invoke(block, queue ? std::string_view(queue->label()) : std::string_view("a queue"));
}

const DispatchQueue* BlockInvoker::currentQueue() {
    return tQueueStack.empty() ? nullptr : tQueueStack.back();
}

bool BlockInvoker::isRunning(const DispatchQueue* queue) {
    for (const DispatchQueue* q : tQueueStack)
        if (q == queue) return true;
    return false;
}

}  // namespace tovik::platform
