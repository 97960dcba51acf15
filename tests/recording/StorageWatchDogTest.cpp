// The storage watchdog over a real home folder whose entries carry chosen modification dates, with
// its 10 s timer on the manual clock.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

#include "core/config/ConfigurationModel.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "recording/StorageWatchDog.h"
#include "support/ConfigurationDocuments.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
// The allowance is counted in units of 1024 * 1024 bytes: a single file of kMB bytes measures
// exactly 1.0.
constexpr std::size_t kMB = 1024 * 1024;

// Each test gets its own temporary app container, in which home_ is the folder the watchdog
// measures. The watchdog sees its surroundings only through the Environment callbacks, which read
// members of this fixture. A test sets the configuration, fills home_, creates the watchdog, which
// checks at once, and then lets the work finish with settle().
class StorageWatchDogTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        clock_ = std::make_shared<platform::ManualClock>();
        // Installed before any watchdog exists, so that the 10 s timer runs on this clock and
        // moves only when a test lets time pass.
        platform::Clock::install(clock_);
        std::error_code ec;
        std::string pattern = (fs::temp_directory_path(ec) / "tovik-watchdog-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, which is why it gets the
        // string's own writable buffer.
        if (char* made = ::mkdtemp(pattern.data())) root_ = made;
        savedRoot_ = platform::AppContainer::root();
        platform::AppContainer::setRoot(root_);
        home_ = platform::AppContainer::documents() / "Tovik";
        fs::create_directories(home_);
        // The flag is static and outlives the watchdog that set it, so it is cleared before and
        // after each test.
        StorageWatchDog::setCaptureStoppedForStorage(false);
        configure(nlohmann::json::object());
    }

    void TearDown() override {
        // Goes first: its callbacks use this fixture. The loop then runs what is still queued,
        // before the container root and the clock are put back.
        watchDog_.reset();
        platform::RunLoop::main().runFor(0);
        StorageWatchDog::setCaptureStoppedForStorage(false);
        platform::AppContainer::setRoot(savedRoot_);
        platform::Clock::install(nullptr);
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void configure(const nlohmann::json& baseConfig) {
        // Builds a new document instead of changing the old one. A null argument counts as an
        // empty section.
        configuration_ = ConfigurationModel::initWithDictionary(
            testsupport::configurationDocumentWith({{"baseConfig", baseConfig.is_null() ? nlohmann::json::object() : baseConfig}}));
        ASSERT_TRUE(configuration_);
        configuration_->setSampling();  // everybody is sampled: the document is open for capture
    }

    // A watchdog created (and so started) now.
    StorageWatchDog& makeWatchDog() {
        StorageWatchDog::Environment env;
        env.facadeInitialized = [this] { return initialized_.load(); };
        env.currentConfiguration = [this] { return configuration_; };
        env.currentSessionId = [this]() -> std::optional<std::string> {
            // The hook runs on the thread of the deletion pass that asks for the session, which
            // lets a test stop a pass midway. It is called before the lock is taken, so a hook
            // that blocks does not hold mutex_.
            if (onPass_) onPass_();
            std::lock_guard lock(mutex_);
            return currentSession_;
        };
        // Only counts the calls. The static storage flag is set by the watchdog itself, not by
        // this callback.
        env.forceStopAllUBA = [this] { ++forcedStops_; };
        // Creation already starts the watchdog and its first check if the facade counts as
        // initialized, so folders and configuration have to be in place before this.
        watchDog_ = std::make_unique<StorageWatchDog>(std::move(env));
        return *watchDog_;
    }

    // A session folder holding one file of `bytes`, last modified `hoursAgo` hours ago.
    fs::path sessionFolder(const std::string& name, std::size_t bytes, int hoursAgo) {
        const fs::path folder = home_ / name;
        fs::create_directories(folder);
        writeFile(folder / "1_2.mp4", bytes);
        // Must come last: creating the file inside changes the folder's modification date, which
        // would make every folder look new.
        age(folder, hoursAgo);
        return folder;
    }
    static void writeFile(const fs::path& file, std::size_t bytes) {
        std::ofstream out(file, std::ios::binary);
        out << std::string(bytes, 'x');
    }
    static void age(const fs::path& path, int hoursAgo) {
        // Uses the real file clock, not the manual one. The tests depend only on which entry is
        // older, not on the exact ages.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(hoursAgo));
    }
    std::set<std::string> entries() const {
        std::set<std::string> out;
        // Lists direct children only, by name. The set makes comparisons independent of the order
        // in which the directory is read.
        for (const auto& entry : fs::directory_iterator(home_)) out.insert(entry.path().filename().string());
        return out;
    }
    // Runs the queued work without letting time pass, so the next 10 s tick does not come due.
    void settle() { platform::RunLoop::main().runFor(0); }

    std::shared_ptr<platform::ManualClock> clock_;
    fs::path root_, savedRoot_, home_;
    std::shared_ptr<ConfigurationModel> configuration_;
    std::unique_ptr<StorageWatchDog> watchDog_;
    // Atomic, like the stop counter, because the callbacks may run on the thread of a pass while
    // the test thread reads or writes.
    std::atomic<bool> initialized_{true};
    std::atomic<int> forcedStops_{0};
    std::function<void()> onPass_;
    std::mutex mutex_;
    std::optional<std::string> currentSession_;
};

TEST_F(StorageWatchDogTest, PolicyAndAllowanceFromTheConfiguration) {
    struct Case {
        nlohmann::json baseConfig;
        unsigned policy;
        float allowance;
    };
    // Policy 1 is exactly "keep-old"; another spelling such as "Keep-Old", or null, gives 0. An
    // allowance of 0.1 is accepted, while 0.05, 0 and -3 fall back to 100. The two values are
    // judged separately: the last row keeps its policy although its allowance is replaced.
    const Case cases[] = {
        {{{"storagePolicy", "keep-new"}, {"maxStorageAllowance", 250.0}}, 0, 250.0f},
        {{{"storagePolicy", "keep-old"}, {"maxStorageAllowance", 0.1}}, 1, 0.1f},
        {{{"storagePolicy", "Keep-Old"}, {"maxStorageAllowance", 0.05}}, 0, 100.0f},
        {{{"storagePolicy", nullptr}, {"maxStorageAllowance", 0}}, 0, 100.0f},
        {{{"storagePolicy", "keep-old"}, {"maxStorageAllowance", -3}}, 1, 100.0f},
    };
    StorageWatchDog& watchDog = makeWatchDog();
    for (const Case& c : cases) {
        configure(c.baseConfig);
        // configure() only swaps the document; this call makes the watchdog take over the values
        // without waiting for a tick.
        watchDog.updateFromConfig();
        EXPECT_EQ(watchDog.storagePolicy(), c.policy) << c.baseConfig;
        EXPECT_EQ(watchDog.maxStorageAllowance(), c.allowance) << c.baseConfig;
    }
    // The last case left policy 1 behind, so the 0 below shows that a missing configuration brings
    // the defaults back and does not keep the earlier values.
    configuration_ = nullptr;
    watchDog.updateFromConfig();
    EXPECT_EQ(watchDog.storagePolicy(), 0u);
    EXPECT_EQ(watchDog.maxStorageAllowance(), 100.0f);
}

// Every file once, every folder's own size too, a link by its own size only; a size equal to the
// allowance counts as over it.
TEST_F(StorageWatchDogTest, MeasuresEveryFileOnceWithoutFollowingLinks) {
    // Lies beside the home folder, not in it, and is reachable only through the links made below.
    // Following either link would add 8 MB, far too much to miss.
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    writeFile(outside / "big.bin", 8 * kMB);
    writeFile(home_ / "loose.mp4", kMB);
    StorageWatchDog& watchDog = makeWatchDog();
    // The file alone gives 1.0, so the home folder's own size is not part of the sum.
    EXPECT_DOUBLE_EQ(watchDog.directorySize(), 1.0);

    configure({{"maxStorageAllowance", 1.0}});
    watchDog.updateFromConfig();
    EXPECT_FALSE(watchDog.canUseStorage()) << "exactly at the allowance is over it";

    fs::create_directories(home_ / "s1" / "nested");
    writeFile(home_ / "s1" / "a.mp4", 1000);
    writeFile(home_ / "s1" / "nested" / "b.mp4", 2000);
    fs::create_symlink(outside, home_ / "s1" / "to-outside");
    fs::create_symlink(outside / "big.bin", home_ / "linked.mp4");
    // A link's own size is the length of the path it stores. Folders give 0 here because their
    // sizes are added separately.
    const auto sizeOf = [](const fs::path& p) { return static_cast<double>(fs::symlink_status(p).type() == fs::file_type::symlink
                                                                                  ? fs::read_symlink(p).string().size()
                                                                                  : fs::is_directory(p) ? 0 : fs::file_size(p)); };
    struct stat st;
    double folders = 0;
    // A folder's own size differs between file systems, so it is read with lstat and not written
    // down as a number.
    for (const fs::path& folder : {home_ / "s1", home_ / "s1" / "nested"}) {
        ::lstat(folder.c_str(), &st);
        folders += static_cast<double>(st.st_size);
    }
    const double expected = kMB + 1000 + 2000 + folders + sizeOf(home_ / "s1" / "to-outside") + sizeOf(home_ / "linked.mp4");
    // directorySize() answers in MB; multiplying back lets the sum be compared in bytes.
    EXPECT_DOUBLE_EQ(watchDog.directorySize() * 1024 * 1024, expected);
    // Starting at a link to a folder, or at a plain file, gives 0: only a real folder is measured.
    EXPECT_DOUBLE_EQ(watchDog.sizeForDirectory(home_ / "s1" / "to-outside"), 0.0);
    EXPECT_DOUBLE_EQ(watchDog.sizeForDirectory(home_ / "loose.mp4"), 0.0);

    fs::remove_all(home_);
    EXPECT_DOUBLE_EQ(watchDog.directorySize(), 0.0) << "no home folder: storage is free";
    // Without the folder there is no list at all, which is not the same as an empty one.
    EXPECT_FALSE(watchDog.fileUrlsInTovikDirectory());
}

// keep-new: oldest first, never the folder being recorded into, until under the allowance.
TEST_F(StorageWatchDogTest, KeepNewDeletesTheOldestEntriesUntilUnderTheAllowance) {
    // 1.0 MB is 1024 KB. Four folders of 300 KB make 1200 KB and are over it; deleting one leaves
    // 900 KB plus the folders' own small sizes, so the pass ends after "a-old".
    configure({{"storagePolicy", "keep-new"}, {"maxStorageAllowance", 1.0}});
    const std::string current(32, 'c');
    sessionFolder(current, 300 * 1024, 50);  // the oldest date, but being recorded into
    sessionFolder("a-old", 300 * 1024, 40);
    sessionFolder("b-middle", 300 * 1024, 30);
    sessionFolder("c-new", 300 * 1024, 20);
    currentSession_ = current;

    makeWatchDog();  // checks at once
    settle();
    EXPECT_EQ(entries(), (std::set<std::string>{current, "b-middle", "c-new"}));
    // Getting below the allowance by deleting is the normal outcome, so capture goes on and the
    // watchdog keeps running.
    EXPECT_EQ(forcedStops_.load(), 0);
    EXPECT_FALSE(watchDog_->stopped());
    EXPECT_FALSE(watchDog_->deleteInProcess());
}

TEST_F(StorageWatchDogTest, APassEndsAfterFiveDeletionsAndTheNextTickGoesOn) {
    // 0.2 MB is about 205 KB, less than a single 300 KB folder, so the pass can never get below it
    // and only the limit of five deletions ends it.
    configure({{"storagePolicy", "keep-new"}, {"maxStorageAllowance", 0.2}});
    // The ages run from 100 hours for s0 down to 94 for s6, so s0 to s4 are the five that go
    // first.
    for (int i = 0; i < 7; ++i) sessionFolder("s" + std::to_string(i), 300 * 1024, 100 - i);
    makeWatchDog();
    settle();
    EXPECT_EQ(entries(), (std::set<std::string>{"s5", "s6"}));
    EXPECT_EQ(forcedStops_.load(), 0);

    // Next tick: s5 goes; then a single entry is over the allowance and cannot be deleted: stop.
    platform::RunLoop::main().runFor(9.9);
    EXPECT_EQ(entries().size(), 2u) << "nothing before the 10 s tick";
    platform::RunLoop::main().runFor(0.1);
    settle();
    EXPECT_EQ(entries(), (std::set<std::string>{"s6"}));
    EXPECT_EQ(forcedStops_.load(), 1);
    // The instance has stopped its own checks, and the static flag keeps capture off beyond this
    // object.
    EXPECT_TRUE(watchDog_->stopped());
    EXPECT_TRUE(StorageWatchDog::captureStoppedForStorage());
}

// Only the folder being recorded into is left and it alone is over the allowance: capture stops.
TEST_F(StorageWatchDogTest, KeepNewWithOnlyTheCurrentSessionStopsCaptureAndKeepsIt) {
    configure({{"storagePolicy", "keep-new"}, {"maxStorageAllowance", 0.2}});
    const std::string current(32, 'c');
    sessionFolder(current, 300 * 1024, 1);
    currentSession_ = current;
    makeWatchDog();
    settle();
    EXPECT_EQ(entries(), (std::set<std::string>{current}));
    EXPECT_EQ(forcedStops_.load(), 1);
    EXPECT_TRUE(watchDog_->stopped());
    // Capture is refused although the document's own switch is off, as the next line shows, so the
    // refusal comes from the storage flag alone.
    EXPECT_FALSE(configuration_->canStartUBA());
    EXPECT_FALSE(configuration_->forceStopUBA());

    // Two entries, one the current session's: still nothing it may delete.
    StorageWatchDog::setCaptureStoppedForStorage(false);
    writeFile(home_ / "loose.bin", 10);
    // Newer than the session folder, which is an hour old. It is still the answer below, because
    // the current session's folder is left out of the choice.
    age(home_ / "loose.bin", 0);
    EXPECT_EQ(watchDog_->oldestItemUrl(), home_ / "loose.bin");
    fs::remove(home_ / "loose.bin");
    EXPECT_FALSE(watchDog_->oldestItemUrl());
}

TEST_F(StorageWatchDogTest, KeepOldStopsEverythingAtTheFirstCheckAndDeletesNothing) {
    // 0.5 MB is 512 KB, and the two folders hold 600 KB. Under keep-new the older one would go;
    // here both must remain.
    configure({{"storagePolicy", "keep-old"}, {"maxStorageAllowance", 0.5}});
    sessionFolder("a", 300 * 1024, 3);
    sessionFolder("b", 300 * 1024, 2);
    makeWatchDog();
    settle();
    EXPECT_EQ(entries(), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(forcedStops_.load(), 1);
    EXPECT_TRUE(watchDog_->stopped());
    EXPECT_TRUE(StorageWatchDog::captureStoppedForStorage());
    EXPECT_FALSE(configuration_->canStartUBA());

    // Long enough for six ticks, each of which would find the folder over the allowance and raise
    // the count if the timer were still running.
    platform::RunLoop::main().runFor(60);
    EXPECT_EQ(forcedStops_.load(), 1) << "a stopped watchdog checks no more";
}

// The storage stop and the document's kill switch are two flags; freeing storage lifts only the first.
TEST_F(StorageWatchDogTest, FreeStorageLiftsTheStorageStopButNeverTheDocumentsKillSwitch) {
    configure({{"storagePolicy", "keep-old"}, {"maxStorageAllowance", 0.5}});
    sessionFolder("a", 600 * 1024, 3);
    StorageWatchDog& watchDog = makeWatchDog();
    settle();
    ASSERT_TRUE(StorageWatchDog::captureStoppedForStorage());

    // Measures the folder again instead of trusting the flag, so the stop stays as long as the 600
    // KB are there.
    watchDog.checkUBAEnabled();
    EXPECT_TRUE(StorageWatchDog::captureStoppedForStorage()) << "still over the allowance";
    fs::remove_all(home_ / "a");
    watchDog.checkUBAEnabled();
    EXPECT_FALSE(StorageWatchDog::captureStoppedForStorage());
    EXPECT_TRUE(configuration_->canStartUBA());

    // Sets both stops while storage is free. Only the storage flag is cleared, and capture remains
    // refused because canStartUBA() needs both to be off.
    StorageWatchDog::setCaptureStoppedForStorage(true);
    configuration_->setForceStopUBA(true);  // as a document that says "forceStopUBA": true
    watchDog.checkUBAEnabled();
    EXPECT_FALSE(StorageWatchDog::captureStoppedForStorage());
    EXPECT_TRUE(configuration_->forceStopUBA());
    EXPECT_FALSE(configuration_->canStartUBA());
}

TEST_F(StorageWatchDogTest, StartsOnlyUnderAnInitializedFacadeAndARestartKeepsOneTimer) {
    configure({{"storagePolicy", "keep-new"}, {"maxStorageAllowance", 0.5}});
    // The start made during creation is refused while the facade is not initialized, so the
    // watchdog exists but counts as stopped.
    initialized_ = false;
    StorageWatchDog& watchDog = makeWatchDog();
    EXPECT_TRUE(watchDog.stopped());
    initialized_ = true;
    // Two starts followed by one stop: had the second start added a timer beside the first, one
    // would survive the stop.
    watchDog.startStorageWatchDog();
    watchDog.startStorageWatchDog();
    EXPECT_FALSE(watchDog.stopped());
    watchDog.stopStorageWatchDog();
    EXPECT_TRUE(watchDog.stopped());

    // Over the allowance from now on: a timer left over by the second start would delete.
    sessionFolder("a", 300 * 1024, 3);
    sessionFolder("b", 300 * 1024, 2);
    // Spans the ticks at 10, 20 and 30 s. With 600 KB against 512 KB, any of them would delete
    // "a".
    platform::RunLoop::main().runFor(35);
    EXPECT_EQ(entries().size(), 2u);

    // A restart checks at once, without waiting for a tick. Deleting "a", the older folder, leaves
    // 300 KB, which is under the allowance, so "b" stays.
    watchDog.startStorageWatchDog();
    settle();
    EXPECT_EQ(entries(), (std::set<std::string>{"b"}));
}

// A check that comes while a pass runs starts no second pass.
TEST_F(StorageWatchDogTest, DeletionPassesNeverOverlap) {
    configure({{"storagePolicy", "keep-new"}, {"maxStorageAllowance", 0.2}});
    // Keeps the watchdog from starting by itself, so the only checks are the ones this test makes.
    initialized_ = false;
    StorageWatchDog& watchDog = makeWatchDog();
    watchDog.updateFromConfig();
    for (int i = 0; i < 4; ++i) sessionFolder("s" + std::to_string(i), 300 * 1024, 10 - i);

    std::mutex gate;
    std::condition_variable cv;
    bool inPass = false, release = false;
    std::atomic<int> passes{0};
    // Runs inside the pass, reports that it has begun, and then holds it there until release is
    // set. Once that has happened, later calls go straight through.
    onPass_ = [&] {
        std::unique_lock lock(gate);
        if (!inPass) ++passes;
        inPass = true;
        cv.notify_all();
        cv.wait(lock, [&] { return release; });
    };
    watchDog.checkVideoSize();
    {
        std::unique_lock lock(gate);
        // Waits until the pass has really reached the hook on its own thread. The time limit turns
        // a pass that never starts into a failure instead of a hang.
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return inPass; }));
    }
    EXPECT_TRUE(watchDog.deleteInProcess());
    // Both ways into a pass are tried while one is held. If the direct call below went ahead, it
    // would block in the hook waiting for a release that only this same thread gives further down.
    watchDog.checkVideoSize();
    watchDog.deleteOldestFiles();  // returns at once: a pass holds the claim
    {
        std::lock_guard lock(gate);
        // Set under the mutex, so the waiting thread cannot check the old value and then miss the
        // notification.
        release = true;
    }
    cv.notify_all();
    settle();
    EXPECT_EQ(passes.load(), 1);
    EXPECT_FALSE(watchDog.deleteInProcess());
    // Four folders hold 1200 KB against about 205 KB, so one pass deletes s0, s1 and s2, within
    // its limit of five, and leaves the last entry alone.
    EXPECT_EQ(entries(), (std::set<std::string>{"s3"}));
}

}  // namespace
}  // namespace tovik
