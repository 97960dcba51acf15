/*
 * Turns each log message into a line through an optional formatter hook, then hands it to an
 * optional writer or to stderr. Hooks are swapped under one mutex and run outside it, while a
 * second mutex covers stderr. A per-thread flag stops a hook's own logging from re-entering the
 * sink.
 */
#include "platform/logging/OSLogSink.h"

#include <cstdio>

namespace tovik::platform {

namespace {
thread_local bool tInOSLogSink = false;

// Clears the flag in its destructor, so every way out of log() re-enables the sink for this
// thread.
struct ReentrancyFlag {
    bool& flag;
    explicit ReentrancyFlag(bool& f) : flag(f) { flag = true; }
    ~ReentrancyFlag() { flag = false; }
};
}  // namespace

std::shared_ptr<OSLogSink> OSLogSink::shared() {
    // The heap-held pointer is never freed, which keeps the sink usable for logging during process
    // exit.
    static std::shared_ptr<OSLogSink>* sink = new std::shared_ptr<OSLogSink>(std::make_shared<OSLogSink>());
    return *sink;
}

void OSLogSink::setFormatter(Formatter formatter) {
    // An empty function is stored as a null pointer, which log() reads as "no hook".
    auto next = formatter ? std::make_shared<const Formatter>(std::move(formatter)) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    formatter_ = std::move(next);
}

void OSLogSink::setWriter(Writer writer) {
    auto next = writer ? std::make_shared<const Writer>(std::move(writer)) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    writer_ = std::move(next);
}

void OSLogSink::log(const spdlog::details::log_msg& msg) {
    if (tInOSLogSink) return;  // logged from inside our own hook: dropped (see header)
    ReentrancyFlag guard(tInOSLogSink);

    // Local references keep both hooks alive for this message even if another thread replaces them
    // meanwhile.
    std::shared_ptr<const Formatter> formatter;
    std::shared_ptr<const Writer> writer;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        formatter = formatter_;
        writer = writer_;
    }
    std::string message(msg.payload.data(), msg.payload.size());
    std::string line;
    try {
        line = formatter ? (*formatter)(message) : message;
    } catch (...) {
        line = message;  // a failing hook must not cost the message
    }
    // A writer replaces stderr entirely: it gets the line without a newline, and its failure does
    // not fall back to stderr.
    if (writer) {
        try {
            (*writer)(line);
        } catch (...) {
        }
        return;
    }
    line.push_back('\n');
    std::lock_guard<std::mutex> lock(writeMutex_);
    std::fwrite(line.data(), 1, line.size(), stderr);
}

void OSLogSink::flush() {
    std::lock_guard<std::mutex> lock(writeMutex_);
    std::fflush(stderr);
}

}  // namespace tovik::platform
