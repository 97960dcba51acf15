#include "platform/foundation/UserDefaults.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "TemporaryContainer.h"
#include "platform/foundation/FileManager.h"

namespace tovik::platform {
namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    // Built anew for each test and destroyed after its body, so no key set in one test is visible
    // in the next.
    testing::TemporaryContainer container;
};

TEST_F(UserDefaultsTest, ValuesSurviveARelaunch) {
    auto& defaults = UserDefaults::standard();
    defaults.setString("tovik_identity", "user-1");
    defaults.setBool("is_tovik_paused", true);
    defaults.setObject("nested", nlohmann::json{{"a", 1}, {"b", {1, 2, 3}}});
    defaults.setString("gone", "x");
    defaults.removeObjectForKey("gone");
    ASSERT_TRUE(defaults.synchronize());

    // The file is real JSON in the container's Library/Preferences.
    auto path = UserDefaults::standardFilePath();
    EXPECT_EQ(path.parent_path(), container.root() / "Library" / "Preferences");
    auto bytes = FileManager::defaultManager().contentsAtPath(path);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(nlohmann::json::parse(bytes->begin(), bytes->end())["tovik_identity"], "user-1");

    // A change after the last synchronize is not lost by an orderly relaunch either.
    defaults.setString("late", "value");
    // References taken from standard() before this call must not be used after it, which is why
    // the result is fetched again below.
    UserDefaults::resetStandardForRelaunch();

    auto& relaunched = UserDefaults::standard();
    EXPECT_EQ(relaunched.stringForKey("tovik_identity"), "user-1");
    EXPECT_TRUE(relaunched.boolForKey("is_tovik_paused"));
    EXPECT_EQ(relaunched.objectForKey("nested"), (nlohmann::json{{"a", 1}, {"b", {1, 2, 3}}}));
    EXPECT_EQ(relaunched.stringForKey("late"), "value");
    EXPECT_FALSE(relaunched.objectForKey("gone"));
    EXPECT_FALSE(relaunched.stringForKey("never-set"));
}

TEST_F(UserDefaultsTest, ConcurrentWritersAndSynchronizeLoseNothing) {
    constexpr int kThreads = 8;
    constexpr int kKeys = 200;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            auto& defaults = UserDefaults::standard();
            for (int k = 0; k < kKeys; ++k) {
                // The thread number is part of the key, so no two writers share one: 8 threads
                // with 200 keys each must leave exactly 1600 entries.
                defaults.setString("k" + std::to_string(t) + "_" + std::to_string(k), std::to_string(k));
                // True for k = 0, 50, 100 and 150, so saves overlap with the other threads'
                // writes.
                if (k % 50 == 0) defaults.synchronize();
                (void)defaults.stringForKey("k0_0");
            }
        });
    }
    for (auto& thread : threads) thread.join();
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    UserDefaults::resetStandardForRelaunch();

    auto all = UserDefaults::standard().dictionaryRepresentation();
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kKeys));
    EXPECT_EQ(UserDefaults::standard().stringForKey("k7_199"), "199");
}

TEST_F(UserDefaultsTest, UnreadableStoreStartsEmptyAndIsReplacedAtTheNextWrite) {
    {
        // The unnamed stream closes at the end of the statement, so the broken text is on disk
        // before the reset and the next load.
        std::ofstream(UserDefaults::standardFilePath()) << "{ not json";
    }
    UserDefaults::resetStandardForRelaunch();
    auto& defaults = UserDefaults::standard();
    EXPECT_TRUE(defaults.dictionaryRepresentation().empty());
    defaults.setString("key", "value");
    ASSERT_TRUE(defaults.synchronize());
    UserDefaults::resetStandardForRelaunch();
    EXPECT_EQ(UserDefaults::standard().stringForKey("key"), "value");
}

std::size_t temporaryFilesBesideTheStore() {
    const std::string prefix = "." + UserDefaults::standardFilePath().filename().string() + ".tmp-";
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(UserDefaults::standardFilePath().parent_path()))
        n += entry.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

// A process killed while it writes the store leaves the write's temporary file behind; the next launch
// removes it when it loads the store, and keeps the last complete store.
TEST_F(UserDefaultsTest, LaunchAfterAKillDuringAWriteLeavesNoTemporaryFile) {
    UserDefaults::standard().setString("kept", "before");
    ASSERT_TRUE(UserDefaults::standard().synchronize());
    // A store large enough that each write takes a while, written over and over until the kill.
    const std::string bulk(4 << 20, 'x');
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto& defaults = UserDefaults::standard();
        for (int i = 0;; ++i) {
            defaults.setString("bulk", bulk + std::to_string(i));
            defaults.synchronize();
        }
    }
    bool caught = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!caught && std::chrono::steady_clock::now() < deadline) caught = temporaryFilesBesideTheStore() > 0;
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A kill that came between two writes leaves nothing: the stale file of such a kill is made here.
    if (temporaryFilesBesideTheStore() == 0) {
        std::ofstream(UserDefaults::standardFilePath().parent_path() / ".standard.json.tmp-Ab3dEf") << "{\"bulk\":";
    }
    ASSERT_GT(temporaryFilesBesideTheStore(), 0u);

    UserDefaults::resetStandardForRelaunch();  // the next launch
    EXPECT_EQ(UserDefaults::standard().stringForKey("kept"), "before");
    EXPECT_EQ(temporaryFilesBesideTheStore(), 0u);
    // Files that only look alike are not the store's to remove.
    std::ofstream(UserDefaults::standardFilePath().parent_path() / ".standard.json.tmp-toolong1") << "x";
    std::ofstream(UserDefaults::standardFilePath().parent_path() / "other.json") << "{}";
    UserDefaults::resetStandardForRelaunch();
    EXPECT_EQ(UserDefaults::standard().stringForKey("kept"), "before");
    EXPECT_TRUE(std::filesystem::exists(UserDefaults::standardFilePath().parent_path() / ".standard.json.tmp-toolong1"));
    EXPECT_TRUE(std::filesystem::exists(UserDefaults::standardFilePath().parent_path() / "other.json"));
}

TEST_F(UserDefaultsTest, FollowsTheContainerRoot) {
    UserDefaults::standard().setString("where", "first");
    // Declared after the fixture's container, so it is destroyed before it, at the end of the test
    // body.
    testing::TemporaryContainer second;  // moves the root
    EXPECT_FALSE(UserDefaults::standard().stringForKey("where"));
    UserDefaults::standard().setString("where", "second");
    AppContainer::setRoot(container.root());
    // The change pending for the first container was written there when the root moved.
    EXPECT_EQ(UserDefaults::standard().stringForKey("where"), "first");
    AppContainer::setRoot(second.root());
    EXPECT_EQ(UserDefaults::standard().stringForKey("where"), "second");
    // Without this the root would still name the second directory after its removal, and the
    // fixture's own teardown would work on a path that is gone.
    AppContainer::setRoot(container.root());
}

TEST_F(UserDefaultsTest, TypedReadersConvertAsThePlatformDoes) {
    struct Case {
        nlohmann::json stored;
        bool asBool;
        std::optional<std::string> asString;
    };
    const std::vector<Case> cases = {
        {true, true, std::nullopt},
        {false, false, std::nullopt},
        {1, true, "1"},
        {0, false, "0"},
        {2.5, true, "2.5"},
        {"YES", true, "YES"},
        {"true", true, "true"},
        {"no", false, "no"},
        {"7", true, "7"},
        {"", false, ""},
        {nlohmann::json::array({1}), false, std::nullopt},
    };
    auto& defaults = UserDefaults::standard();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.dump());
        // Every case reuses the same key, so a value of one type also has to replace one of
        // another type.
        defaults.setObject("v", c.stored);
        EXPECT_EQ(defaults.boolForKey("v"), c.asBool);
        EXPECT_EQ(defaults.stringForKey("v"), c.asString);
    }
    defaults.setObject("v", nullptr);  // null removes
    EXPECT_FALSE(defaults.objectForKey("v"));
}

}  // namespace
}  // namespace tovik::platform
