#pragma once
// A fixture that runs each test on a fresh ManualClock (the system clock is restored afterwards),
// and a thread-safe log of what ran at which simulated time.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"

namespace tovik::platform::testing {

struct Entry {
    std::string name;
    double time;  // seconds since the fixture's start
};

class EventLog {
public:
    explicit EventLog(double start) : start_(start) {}
    void add(const std::string& name) {
        std::lock_guard lock(mutex_);
        entries_.push_back({name, Clock::uptime() - start_});
    }
    std::vector<Entry> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (auto& e : entries()) out.push_back(e.name);
        return out;
    }
    std::size_t count(const std::string& name) const {
        std::size_t n = 0;
        for (auto& e : entries()) n += e.name == name;
        return n;
    }

private:
    mutable std::mutex mutex_;
    double start_;
    std::vector<Entry> entries_;
};

class ManualClockTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().setCurrentMode(RunLoopMode::Default);
        clock = std::make_shared<ManualClock>();
        Clock::install(clock);
        start = clock->uptimeSeconds();
        log = std::make_shared<EventLog>(start);
    }
    void TearDown() override {
        RunLoop::main().setCurrentMode(RunLoopMode::Default);
        Clock::install(nullptr);
    }
    double elapsed() const { return clock->uptimeSeconds() - start; }

    std::shared_ptr<ManualClock> clock;
    double start = 0;
    std::shared_ptr<EventLog> log;  // blocks capture it by value: leftovers never dangle
};

}  // namespace tovik::platform::testing
