// Crash capture in real processes. Each crash plays in a child process (this test binary started
// again, with the role in its environment) on an app container of its own: the child initializes
// against the local services, gets a session and then crashes. The parent checks how the child ended
// and what the archive holds, then starts a second child on the same container (the next launch),
// which uploads the crashed session to the local collection service.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "TovikSDK/Tovik.h"
#include "TovikSDK/TovikCrashCapture.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/SessionQueue.h"
#include "core/SessionUploader.h"
#include "core/events/CustomEvent.h"
#include "devserver/ConfigService.h"
#include "devserver/EventCollectionService.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/net/NetworkSettings.h"
#include "support/DevServerEnvironment.h"
#include "support/ConfigurationDocuments.h"

extern char** environ;

namespace tovik {
namespace {

namespace fs = std::filesystem;

constexpr const char* kRoleVariable = "TOVIK_CRASH_TEST_ROLE";
constexpr const char* kOverridesVariable = "TOVIK_CRASH_TEST_OVERRIDES";  // "host:443=target;..."
constexpr const char* kAnchorVariable = "TOVIK_CRASH_TEST_TRUST_ANCHOR";
constexpr const char* kToken = "crash-token";
constexpr const char* kSiteId = "crash-site";

// Exit codes of a child that did not end by a signal.
constexpr int kChildSetUpFailed = 3;
constexpr int kChildSurvivedTheCrash = 4;
constexpr int kChildDone = 42;

nlohmann::json configurationDocument() {
    return testsupport::configurationDocumentWith({{"appid", kSiteId},
                                                   {"replayConfig", {{"enabled", false}}},
                                                   {"behaviorConfig", {{"eventUploadInterval", 1}}}});
}

// ---- the child's side ------------------------------------------------------------------------------

bool pumpUntil(const std::function<bool()>& predicate, double seconds) {
    return platform::RunLoop::main().runUntil(predicate, seconds);
}

void applyNetworkFromEnvironment() {
    auto& settings = platform::NetworkSettings::shared();
    if (const char* overrides = std::getenv(kOverridesVariable)) {
        std::string all = overrides;
        std::size_t start = 0;
        while (start < all.size()) {
            std::size_t end = all.find(';', start);
            if (end == std::string::npos) end = all.size();
            const std::string entry = all.substr(start, end - start);
            const std::size_t eq = entry.find('=');
            if (eq != std::string::npos) settings.setHostOverride(entry.substr(0, eq), entry.substr(eq + 1));
            start = end + 1;
        }
    }
    if (const char* anchor = std::getenv(kAnchorVariable)) settings.setExtraTrustAnchorFile(fs::path(anchor));
}

bool initializeWithSession() {
    Tovik::initialize(kToken, kSiteId);
    return pumpUntil([] { return SessionManager::sharedManager().currentSession() != nullptr; }, 30);
}

void hostPreviousHandler(const platform::Exception&) {
    std::ofstream(platform::AppContainer::root() / "previous-handler-called") << "yes";
}

[[noreturn]] void segmentationFault() {
    // An address the compiler cannot see is null: a real fault, not a trap it inserted.
    static volatile std::uintptr_t address = 8;
    *reinterpret_cast<volatile int*>(address) = 1;
    _exit(kChildSurvivedTheCrash);
}

[[noreturn]] void runChildRole(const std::string& role) {
    applyNetworkFromEnvironment();
    if (role == "sigpipe") {
        // The host ignores SIGPIPE: a write to a closed pipe must keep failing with EPIPE.
        ::signal(SIGPIPE, SIG_IGN);
        if (!initializeWithSession()) _exit(kChildSetUpFailed);
        int fds[2];
        if (::pipe(fds) != 0) _exit(kChildSetUpFailed);
        ::close(fds[0]);
        const char byte = 'x';
        const bool epipe = ::write(fds[1], &byte, 1) == -1 && errno == EPIPE;
        struct sigaction now {};
        ::sigaction(SIGPIPE, nullptr, &now);
        _exit(epipe && now.sa_handler == SIG_IGN ? kChildDone : kChildSurvivedTheCrash + 10);
    }
    if (role == "exception" || role == "block-exception") platform::setUncaughtExceptionHandler(&hostPreviousHandler);
    if (!initializeWithSession()) _exit(kChildSetUpFailed);
    if (role != "relaunch") {
        std::ofstream(platform::AppContainer::root() / "session-id") << SessionManager::sharedManager().currentSession()->sessionId();
    }
    if (role == "segv") segmentationFault();
    if (role == "eleventh") {
        UncaughtExceptionCount.store(UncaughtExceptionMaximum);
        segmentationFault();
    }
    if (role == "exception") {
        platform::DispatchQueue::main()->async([] { platform::Exception::raise("HostFailure", "the host gave up"); });
        platform::RunLoop::main().runFor(5);
        _exit(kChildSurvivedTheCrash);
    }
    if (role == "block-exception") {
        // An ordinary C++ exception that a queue's block lets escape is uncaught as well.
        platform::DispatchQueue::global()->async([] { throw std::runtime_error("a block gave up"); });
        platform::RunLoop::main().runFor(5);
        _exit(kChildSurvivedTheCrash);
    }
    if (role == "relaunch") {
        // The next launch: the archived session is queued again and posted at the first tick, with the
        // new session's batch.
        bool restored = false;
        for (const auto& s : SessionManager::sharedManager().peekConcurrentSessions()) restored |= s->crashed();
        if (!restored) _exit(kChildSetUpFailed);
        auto& uploader = SessionUploader::sharedUploader();
        auto posted = [&] { return uploader.requestsStarted() >= 2 && uploader.requestsInFlight() == 0; };
        pumpUntil(posted, 30);
        _exit(posted() ? kChildDone : kChildSetUpFailed);
    }
    _exit(kChildSetUpFailed);
}

// Runs before the test program's main when this binary was started as a child.
[[maybe_unused]] const bool kRanAsChild = [] {
    if (const char* role = std::getenv(kRoleVariable); role && *role) runChildRole(role);
    return false;
}();

// ---- the parent's side -----------------------------------------------------------------------------

struct ChildEnd {
    bool signaled = false;
    int signal = 0;
    int exitCode = -1;
};

class CrashCaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        events_ = std::make_shared<devserver::EventCollectionService>(kToken);
        env_ = std::make_unique<testsupport::DevServerEnvironment>([this](devserver::DevServer& server) {
            server.addService(events_);
            server.config().setConfigDocument(configurationDocument().dump());
        });
        ASSERT_TRUE(env_->started());
        container_ = env_->root() / "child-container";
        fs::create_directories(container_);
    }
    void TearDown() override { env_.reset(); }

    ChildEnd runChild(const std::string& role) {
        std::vector<std::string> variables;
        // Under a sanitizer, its own fault handler would end the child with an exit code instead of
        // the signal: the child keeps the library's handler and the platform's default disposition.
        std::string asanOptions = "ASAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
        std::string tsanOptions = "TSAN_OPTIONS=handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("TOVIK_", 0) == 0) continue;
            if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
                asanOptions = entry + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
                continue;
            }
            if (entry.rfind("TSAN_OPTIONS=", 0) == 0) {
                tsanOptions = entry + ":handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0";
                continue;
            }
            variables.push_back(entry);
        }
        variables.push_back(asanOptions);
        variables.push_back(tsanOptions);
        std::string overrides;
        for (const auto& [host, target] : platform::NetworkSettings::shared().hostOverrides())
            overrides += host + "=" + target + ";";
        variables.push_back(std::string(kRoleVariable) + "=" + role);
        variables.push_back(std::string(kOverridesVariable) + "=" + overrides);
        variables.push_back(std::string(kAnchorVariable) + "=" + env_->server().trustAnchorFile().string());
        variables.push_back("TOVIK_APP_CONTAINER=" + container_.string());
        variables.push_back("TOVIK_RESOURCES=" + env_->resourceFolder().string());
        std::vector<char*> envp;
        for (auto& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string exe = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=-*";
        char* argv[] = {exe.data(), filter.data(), nullptr};

        ChildEnd end;
        pid_t pid = 0;
        if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return end;
        int status = 0;
        // A handler that returned into the fault would spin for ever: such a child is killed and
        // reported as never ending.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (::waitpid(pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << "the child did not end";
                return end;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (WIFSIGNALED(status)) {
            end.signaled = true;
            end.signal = WTERMSIG(status);
        } else if (WIFEXITED(status)) {
            end.exitCode = WEXITSTATUS(status);
        }
        return end;
    }

    fs::path archivePath() const { return container_ / "Documents" / "session_config"; }
    std::string childSessionId() const {
        std::ifstream in(container_ / "session-id");
        std::string id;
        in >> id;
        return id;
    }
    // The archived sessions (the parent reads the child's archive without touching its own state).
    std::vector<SessionPtr> archivedSessions() const {
        auto bytes = platform::FileManager::defaultManager().contentsAtPath(archivePath());
        if (!bytes) return {};
        SessionQueue::registerArchiveClasses();
        auto queue = platform::KeyedUnarchiver::unarchiveAs<SessionQueue>(*bytes);
        return queue ? queue->fetchSessions() : std::vector<SessionPtr>{};
    }
    static std::vector<std::shared_ptr<CustomEvent>> appCrashEvents(const SessionPtr& session) {
        std::vector<std::shared_ptr<CustomEvent>> out;
        std::vector<EventMessagePtr> batches = session->eventMessages();
        if (auto current = session->eventMessage()) batches.push_back(current);
        for (const auto& batch : batches) {
            for (const auto& e : batch->eventsSet()) {
                auto custom = std::dynamic_pointer_cast<CustomEvent>(e);
                if (custom && custom->key() == "App Crash") out.push_back(custom);
            }
        }
        return out;
    }
    std::size_t uploadedAppCrashEvents(const std::string& sessionId) const {
        std::size_t n = 0;
        for (const auto& event : events_->eventsOfSession(sessionId)) {
            const auto& d = event.at("d");
            if (d.at("et") == static_cast<std::int64_t>(EventType::Custom) && d.value("k", "") == "App Crash") ++n;
        }
        return n;
    }

    std::shared_ptr<devserver::EventCollectionService> events_;
    std::unique_ptr<testsupport::DevServerEnvironment> env_;
    fs::path container_;
};

TEST_F(CrashCaptureTest, FatalSignalIsArchivedAndTheNextLaunchUploadsIt) {
    const ChildEnd end = runChild("segv");
    ASSERT_TRUE(end.signaled) << "exit code " << end.exitCode;
    EXPECT_EQ(end.signal, SIGSEGV) << "the child still ends by the signal";

    const auto sessions = archivedSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]->sessionId(), childSessionId());
    EXPECT_TRUE(sessions[0]->crashed());
    EXPECT_TRUE(sessions[0]->finished());
    const auto crashes = appCrashEvents(sessions[0]);
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(crashes[0]->value(), (nlohmann::json{{"Reason", "Signal 11 was raised."}})) << "no Stack for a signal";

    const ChildEnd relaunch = runChild("relaunch");
    EXPECT_EQ(relaunch.exitCode, kChildDone);
    EXPECT_EQ(uploadedAppCrashEvents(childSessionId()), 1u);
}

TEST_F(CrashCaptureTest, UncaughtExceptionIsArchivedThenThePreviousHandlerRunsAndTheProcessAborts) {
    const ChildEnd end = runChild("exception");
    ASSERT_TRUE(end.signaled) << "exit code " << end.exitCode;
    EXPECT_EQ(end.signal, SIGABRT);
    EXPECT_TRUE(fs::exists(container_ / "previous-handler-called"));

    const auto sessions = archivedSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0]->crashed());
    const auto crashes = appCrashEvents(sessions[0]);
    ASSERT_EQ(crashes.size(), 1u) << "recorded once, not again by the abort that follows";
    const auto& value = *crashes[0]->value();
    EXPECT_EQ(value.at("Reason"), "the host gave up");
    ASSERT_TRUE(value.contains("Stack"));
    EXPECT_FALSE(value.at("Stack").empty());

    EXPECT_EQ(runChild("relaunch").exitCode, kChildDone);
    EXPECT_EQ(uploadedAppCrashEvents(childSessionId()), 1u);
}

TEST_F(CrashCaptureTest, ExceptionEscapingADispatchBlockIsRecordedAndTheProcessAborts) {
    const ChildEnd end = runChild("block-exception");
    ASSERT_TRUE(end.signaled) << "exit code " << end.exitCode << " (a swallowed exception lets the child go on)";
    EXPECT_EQ(end.signal, SIGABRT);
    EXPECT_TRUE(fs::exists(container_ / "previous-handler-called"));

    const auto sessions = archivedSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_TRUE(sessions[0]->crashed());
    const auto crashes = appCrashEvents(sessions[0]);
    ASSERT_EQ(crashes.size(), 1u);
    EXPECT_EQ(crashes[0]->value()->at("Reason"), "a block gave up");

    EXPECT_EQ(runChild("relaunch").exitCode, kChildDone);
    EXPECT_EQ(uploadedAppCrashEvents(childSessionId()), 1u);
}

TEST_F(CrashCaptureTest, BeyondTheMaximumNothingIsRecordedButTheProcessStillEnds) {
    const ChildEnd end = runChild("eleventh");
    ASSERT_TRUE(end.signaled) << "exit code " << end.exitCode;
    EXPECT_EQ(end.signal, SIGSEGV);
    for (const auto& session : archivedSessions()) EXPECT_TRUE(appCrashEvents(session).empty());
}

TEST_F(CrashCaptureTest, HostThatIgnoresSigpipeKeepsIgnoringIt) {
    const ChildEnd end = runChild("sigpipe");
    EXPECT_FALSE(end.signaled) << "signal " << end.signal;
    EXPECT_EQ(end.exitCode, kChildDone);
}

}  // namespace
}  // namespace tovik
