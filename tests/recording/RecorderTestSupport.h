#pragma once
// A fixture for the frame recorder and the recording controller: the manual clock, a fresh app
// container, a portrait 390 x 844 screen with one key window (white, with a red 100 x 50 view at its
// top left), the recorder's finish hooks watched, and helpers to pump the main loop and decode what
// was written.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/media/VideoTestSupport.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"

namespace tovik::rectest {

inline constexpr testing::Rgb kRed{255, 0, 0}, kWhite{255, 255, 255}, kGreen{0, 255, 0};

// Milliseconds of each decoded frame's presentation time.
inline std::vector<int64_t> frameTimesMs(const testing::DecodedVideo& video) {
    std::vector<int64_t> out;
    for (const auto& f : video.frames)
        out.push_back(av_rescale_q(f.pts, video.timeBase, AVRational{1, 1000}));
    return out;
}

// Every `stepMs` from `firstMs` to `lastMs`.
inline std::vector<int64_t> everyMs(int64_t firstMs, int64_t lastMs, int64_t stepMs) {
    std::vector<int64_t> out;
    for (int64_t t = firstMs; t <= lastMs; t += stepMs) out.push_back(t);
    return out;
}

class RecorderFixture : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        platform::RunLoop::main().setCurrentMode(platform::RunLoopMode::Default);
        clock_ = std::make_shared<platform::ManualClock>();
        platform::Clock::install(clock_);
        savedRoot_ = platform::AppContainer::root();
        dir_ = testing::makeTempFolder("recorder");
        platform::AppContainer::setRoot(dir_ / "app");
        platform::Application::shared().resetForTesting();
        platform::Screen::resetMainScreen();
        window_ = std::make_shared<platform::Window>();
        window_->setBackgroundColor(platform::Color::whiteColor());
        red_ = std::make_shared<platform::View>(platform::Rect(0, 0, 100, 50));
        red_->setBackgroundColor(platform::Color::redColor());
        window_->addSubview(red_);
        window_->makeKeyAndVisible();
        TovikRecorder::Hooks hooks;
        hooks.sessionAlive = [this] {
            std::lock_guard lock(mutex_);
            return sessionAlive_;
        };
        hooks.sendSessionInternalProperties = [this](const std::map<std::string, std::string>& p) {
            std::lock_guard lock(mutex_);
            properties_.push_back(p);
        };
        TovikRecorder::setHooksForTesting(std::move(hooks));
    }

    void TearDown() override {
        // Let queued work of this test end here, not inside the next one.
        platform::RunLoop::main().runFor(1);
        TovikRecorder::setHooksForTesting({});
        platform::Application::shared().resetForTesting();
        platform::Screen::resetMainScreen();
        platform::AppContainer::setRoot(savedRoot_);
        platform::Clock::install(nullptr);
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // A recorder set up as the controller does, writing to `name` in the test folder.
    std::shared_ptr<TovikRecorder> makeRecorder(const std::string& name, std::int64_t fps = 10, double scale = 1.0) {
        auto recorder = TovikRecorder::create();
        recorder->setConfig(fps, scale, 0, 2.0, std::string("medium"));
        recorder->setVideoURL(dir_ / name);
        return recorder;
    }

    // Stops `recorder` and pumps until its completion ran; answers how often it ran.
    int stopAndWait(const std::shared_ptr<TovikRecorder>& recorder) {
        auto calls = std::make_shared<int>(0);
        recorder->stopRecordingWithCompletion([calls] {
            EXPECT_TRUE(platform::RunLoop::isMainThread());
            ++*calls;
        });
        platform::RunLoop::main().runUntil([calls] { return *calls > 0; }, 30);
        platform::RunLoop::main().runFor(0.1);
        return *calls;
    }

    void setSessionAlive(bool alive) {
        std::lock_guard lock(mutex_);
        sessionAlive_ = alive;
    }
    std::vector<std::map<std::string, std::string>> properties() {
        std::lock_guard lock(mutex_);
        return properties_;
    }

    std::shared_ptr<platform::ManualClock> clock_;
    std::filesystem::path dir_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::View> red_;

private:
    std::mutex mutex_;
    bool sessionAlive_ = true;
    std::vector<std::map<std::string, std::string>> properties_;
    std::filesystem::path savedRoot_;
};

}  // namespace tovik::rectest
