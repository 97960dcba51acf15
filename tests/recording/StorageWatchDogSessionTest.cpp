// The watchdog as the session manager drives it: a storage stop ends the session and keeps the next
// starts refused until storage is free again, and never lifts the document's own kill switch.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "core/session/SessionTestSupport.h"
#include "recording/StorageWatchDog.h"
#include "core/VideoFiles.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;

class StorageWatchDogSessionTest : public sessiontest::SessionFixture {
protected:
    void SetUp() override {
        SessionFixture::SetUp();
        configuration = ConfigurationModel::initWithDictionary(testsupport::configurationDocumentWith(
            {{"baseConfig", {{"storagePolicy", "keep-old"}, {"maxStorageAllowance", 0.5}}}}));
        ASSERT_TRUE(configuration);
        earlier_ = VideoFiles::homeDirectory() / std::string(32, 'a');
        fs::create_directories(earlier_);
        std::ofstream(earlier_ / "1_2.mp4", std::ios::binary) << std::string(600 * 1024, 'x');
    }
    SessionPtr start() {
        manager().startOrResumeSessionForceNewSession(true);
        platform::RunLoop::main().runFor(0);
        return manager().currentSession();
    }
    fs::path earlier_;
};

TEST_F(StorageWatchDogSessionTest, StorageStopHoldsUntilStorageIsFreeAndLeavesTheKillSwitchAlone) {
    SessionPtr first = start();
    ASSERT_TRUE(first);
    // The first check found the folder over the allowance: all capture stopped through the manager.
    EXPECT_TRUE(StorageWatchDog::captureStoppedForStorage());
    EXPECT_TRUE(manager().storageWatchDog().stopped());
    EXPECT_TRUE(first->finished());
    EXPECT_TRUE(fs::exists(archivePath()));
    EXPECT_TRUE(fs::exists(earlier_)) << "keep-old deletes nothing";

    const int starts = observed.recorderStarts;
    manager().forceStartNewSessionWhenNeeded();
    EXPECT_FALSE(start()) << "still over the allowance: no session";

    fs::remove_all(earlier_);
    SessionPtr second = start();
    ASSERT_TRUE(second);
    EXPECT_NE(second, first);
    EXPECT_FALSE(StorageWatchDog::captureStoppedForStorage());
    EXPECT_FALSE(manager().storageWatchDog().stopped());
    platform::RunLoop::main().runFor(0.2);
    EXPECT_EQ(observed.recorderStarts, starts + 1);

    // The document's switch is not the watchdog's to lift.
    manager().storageWatchDog().stopStorageWatchDog();
    manager().forceStartNewSessionWhenNeeded();
    configuration->setForceStopUBA(true);
    EXPECT_FALSE(start());
    EXPECT_TRUE(configuration->forceStopUBA());
}

}  // namespace
}  // namespace tovik
