// The app's container across launches, in real processes: without a chosen container every launch of
// a host finds the same folder (named by its bundle identifier in the user's data directory) and with
// it the same user identifier; a chosen container still wins.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/UserDefaults.h"

extern char** environ;

namespace tovik {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReportVariable = "TOVIK_CONTAINER_TEST_REPORT";
constexpr int kLaunchDone = 42;

// A launch: the user identifier the library keeps for this app (made on the first launch), and the
// container it is kept in, written to the report file.
[[noreturn]] void runLaunch(const char* report) {
    auto userId = SDKConfigManager::sharedInstance().savedUserId();
    if (!userId || userId->empty()) userId = SessionManager::sharedManager().createAndSaveNewUserId();
    platform::UserDefaults::standard().synchronize();
    std::ofstream out(report);
    out << platform::AppContainer::root().string() << "\n" << *userId << "\n";
    out.close();
    _exit(out ? kLaunchDone : 1);
}

[[maybe_unused]] const bool kRanAsLaunch = [] {
    if (const char* report = std::getenv(kReportVariable); report && *report) runLaunch(report);
    return false;
}();

struct Launch {
    int exitCode = -1;
    fs::path root;
    std::string userId;
};

// This binary started again as a host launch, with the given variables in place of the container
// choices of the test run.
Launch launch(const fs::path& report, const std::vector<std::string>& extra) {
    std::vector<std::string> variables;
    for (char** e = environ; *e; ++e) {
        const std::string entry = *e;
        if (entry.rfind("TOVIK_APP_CONTAINER=", 0) == 0 || entry.rfind("XDG_DATA_HOME=", 0) == 0 ||
            entry.rfind("HOME=", 0) == 0)
            continue;
        variables.push_back(entry);
    }
    variables.push_back(std::string(kReportVariable) + "=" + report.string());
    // The test support's own container choice is left out: the library's default is what is tried.
    variables.push_back("TOVIK_TEST_DEFAULT_APP_CONTAINER=1");
    for (const auto& v : extra) variables.push_back(v);
    std::vector<char*> envp;
    for (auto& v : variables) envp.push_back(v.data());
    envp.push_back(nullptr);
    std::string exe = fs::read_symlink("/proc/self/exe").string();
    std::string filter = "--gtest_filter=-*";
    char* argv[] = {exe.data(), filter.data(), nullptr};
    Launch result;
    fs::remove(report);
    pid_t pid = 0;
    if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return result;
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    std::ifstream in(report);
    std::string root;
    std::getline(in, root);
    std::getline(in, result.userId);
    result.root = root;
    return result;
}

class AppContainerLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "tovik-launches-XXXXXX";
        const std::string path = (fs::temp_directory_path() / pattern).string();
        std::string buffer = path;
        ASSERT_NE(::mkdtemp(buffer.data()), nullptr);
        folder_ = buffer;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }
    fs::path folder_;
};

TEST_F(AppContainerLaunchTest, LaunchesWithoutAChosenContainerShareOneContainerAndOneUser) {
    const fs::path data = folder_ / "data";
    const fs::path report = folder_ / "report";
    const Launch first = launch(report, {"XDG_DATA_HOME=" + data.string(), "HOME=" + (folder_ / "home").string()});
    const Launch second = launch(report, {"XDG_DATA_HOME=" + data.string(), "HOME=" + (folder_ / "home").string()});
    ASSERT_EQ(first.exitCode, kLaunchDone);
    ASSERT_EQ(second.exitCode, kLaunchDone);
    EXPECT_EQ(first.root, data / "com.tovik.hostapp") << "named by the bundle identifier, in the data directory";
    EXPECT_EQ(second.root, first.root);
    EXPECT_FALSE(first.userId.empty());
    EXPECT_EQ(second.userId, first.userId) << "the next launch is the same user";
    EXPECT_TRUE(fs::is_directory(first.root / "Library" / "Preferences"));

    // Without XDG_DATA_HOME the data directory is ~/.local/share.
    const fs::path home = folder_ / "home";
    const Launch fromHome = launch(report, {"HOME=" + home.string()});
    ASSERT_EQ(fromHome.exitCode, kLaunchDone);
    EXPECT_EQ(fromHome.root, home / ".local" / "share" / "com.tovik.hostapp");
    EXPECT_NE(fromHome.userId, first.userId) << "another container, another user";

    // A chosen container still wins, and keeps its own user.
    const fs::path chosen = folder_ / "chosen";
    const Launch pick = launch(report, {"XDG_DATA_HOME=" + data.string(), "TOVIK_APP_CONTAINER=" + chosen.string()});
    ASSERT_EQ(pick.exitCode, kLaunchDone);
    EXPECT_EQ(pick.root, chosen);
    EXPECT_NE(pick.userId, first.userId);
    EXPECT_EQ(launch(report, {"XDG_DATA_HOME=" + data.string()}).userId, first.userId) << "the default is untouched";
}

}  // namespace
}  // namespace tovik
