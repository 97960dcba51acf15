// Crash capture in real processes. Each crash plays in a child process (this test binary started
// again, with the role in its environment) on an app container of its own: the child initializes
// against the local services, gets a session and then crashes. The parent checks how the child ended
// and what the archive holds, then starts a second child on the same container (the next launch),
// which uploads the crashed session to the local collection service. Every fatal kind is tried with
// the crash path's locks held by another thread and by the crashing thread, and a loop kills launches
// at random moments (kill -9) while they restore, post and write the archive.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <time.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TovikSDK/Tovik.h"
#include "TovikSDK/TovikCrashCapture.h"
#include "facade/CrashSignalHandlers.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/SessionQueue.h"
#include "core/SessionUploader.h"
#include "core/support/CrashSafeMutex.h"
#include "core/events/CustomEvent.h"
#include "facade/CrashSignalHandlers.h"
#include "devserver/ConfigService.h"
#include "devserver/EventCollectionService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/KeyedArchive.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/net/NetworkSettings.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"
#include "recording/VideoAsset.h"
#include "recording/VideoRecorder.h"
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

// The same with screen recording on.
nlohmann::json recordingConfigurationDocument() {
    return testsupport::configurationDocumentWith({{"appid", kSiteId},
                                                   {"replayConfig", {{"enabled", true}}},
                                                   {"behaviorConfig", {{"eventUploadInterval", 1}}}});
}

// The locks of the recording side, held only while a segment is being recorded.
bool isRecordingLock(const std::string& name) { return name == "asset" || name == "writer" || name == "controller"; }

// ---- the child's side ------------------------------------------------------------------------------

// The system-wide monotonic clock: the child's crash and the parent's wait read the same one.
double monotonicSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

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

[[noreturn]] void busError() {
    // A shared mapping of an empty file: touching it is a bus error.
    char path[] = "/tmp/tovik-bus-XXXXXX";
    const int fd = ::mkstemp(path);
    if (fd < 0) _exit(kChildSetUpFailed);
    ::unlink(path);
    void* page = ::mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (page == MAP_FAILED) _exit(kChildSetUpFailed);
    *static_cast<volatile char*>(page) = 1;
    _exit(kChildSurvivedTheCrash);
}

// The locks the crash path goes through or near, each named for the role text: a way to take it
// (and never let go).
std::function<void()> lockNamed(const std::string& name) {
    auto& manager = SessionManager::sharedManager();
    auto locker = [](auto& mutex) { return std::function<void()>([&mutex] { mutex.lock(); }); };
    if (name == "buffer") return locker(manager.pendingBufferMutexForTesting());
    if (name == "defaults") return locker(platform::UserDefaults::standard().mutexForTesting());
    if (name == "clock") return locker(platform::Clock::registryMutexForTesting());
    if (name == "container") return locker(platform::AppContainer::rootMutexForTesting());
    auto& recorder = VideoRecorder::sharedInstance();
    if (name == "recorder" || name == "controller") return locker(recorder.mutexForTesting());
    if (name == "asset") {
        VideoAssetPtr asset = recorder.currentVideoAsset();
        return asset ? locker(asset->mutexForTesting()) : nullptr;
    }
    if (name == "writer") {
        std::shared_ptr<TovikRecorder> writer = recorder.currentRecorder();
        return writer ? locker(writer->writerMutexForTesting()) : nullptr;
    }
    SessionPtr session = manager.currentSession();
    if (!session) return nullptr;
    if (name == "session") return locker(session->mutexForTesting());
    if (name == "batch") return session->eventMessage() ? locker(session->eventMessage()->eventsMutexForTesting()) : nullptr;
    return nullptr;
}

// "crash:<kind>:<holder>:<lock>": kind segv, abort, bus or exception; holder none, other (a thread
// that takes the lock and never lets go) or self (the crashing thread holds it).
[[noreturn]] void runCrashRole(const std::string& kind, const std::string& holder, const std::string& lockName) {
    const bool recording = isRecordingLock(lockName) || lockName == "recording";
    std::shared_ptr<platform::Window> window;
    if (recording) {
        // A key window to capture, so that the frame recorder writes its file.
        window = std::make_shared<platform::Window>();
        window->setRootViewController(std::make_shared<platform::ViewController>());
        window->makeKeyAndVisible();
    }
    if (!initializeWithSession()) _exit(kChildSetUpFailed);
    std::ofstream(platform::AppContainer::root() / "session-id") << SessionManager::sharedManager().currentSession()->sessionId();
    Tovik::mainInstance().track("before crash", nlohmann::json::object());
    if (recording) {
        // A segment being recorded, with its frame recorder writing its file.
        auto& recorder = VideoRecorder::sharedInstance();
        auto writing = [&] {
            VideoAssetPtr asset = recorder.recording() && recorder.currentRecorder() ? recorder.currentVideoAsset() : nullptr;
            return asset && asset->fileUrl() && fs::exists(*asset->fileUrl());
        };
        if (!pumpUntil(writing, 20)) _exit(kChildSetUpFailed);
        pumpUntil([] { return false; }, 0.3);  // a few frames
        std::ofstream(platform::AppContainer::root() / "recording") << "yes";
    }
    std::function<void()> lock = holder == "none" ? nullptr : lockNamed(lockName);
    if (holder != "none" && !lock) _exit(kChildSetUpFailed);
    // Taken right before the crash, in the crashing context: nothing else of the app runs in between.
    auto takeLock = [lock, holder] {
        if (holder == "self") lock();  // and never unlocked
        if (holder != "other") return;
        auto held = std::make_shared<std::atomic<bool>>(false);
        std::thread([lock, held] {
            lock();
            held->store(true);
            for (;;) ::pause();
        }).detach();
        while (!held->load()) std::this_thread::yield();
    };
    if (kind == "exception") {
        platform::DispatchQueue::main()->async([takeLock] {
            takeLock();
            std::ofstream(platform::AppContainer::root() / "crashed-at") << std::fixed << monotonicSeconds();
            platform::Exception::raise("HostFailure", "the host gave up");
        });
        platform::RunLoop::main().runFor(10);
        _exit(kChildSurvivedTheCrash);
    }
    takeLock();
    std::ofstream(platform::AppContainer::root() / "crashed-at") << std::fixed << monotonicSeconds();
    if (kind == "segv") segmentationFault();
    if (kind == "abort") std::abort();
    if (kind == "bus") busError();
    _exit(kChildSetUpFailed);
}

constexpr const char* kLaunchVariable = "TOVIK_CRASH_TEST_LAUNCH";

// A queued session still holds a batch with an event of the kill loop that was not accepted.
bool loopEventsPending() {
    for (const auto& session : SessionManager::sharedManager().peekConcurrentSessions()) {
        std::vector<EventMessagePtr> batches = session->eventMessages();
        if (auto current = session->eventMessage()) batches.push_back(current);
        for (const auto& batch : batches) {
            if (batch->uploaded()) continue;
            for (const auto& e : batch->eventsSet()) {
                auto custom = std::dynamic_pointer_cast<CustomEvent>(e);
                if (custom && custom->key() && custom->key()->rfind("L", 0) == 0) return true;
            }
        }
    }
    return false;
}

// "killloop": a launch that records two events, posts for a moment and terminates (the parent kills it
// at a random moment). "drain": a launch that posts until nothing of the loop is left, then terminates.
[[noreturn]] void runLaunchRole(const std::string& role) {
    if (!initializeWithSession()) _exit(kChildSetUpFailed);
    if (role == "killloop") {
        const char* launch = std::getenv(kLaunchVariable);
        for (int i = 0; i < 2; ++i) {
            Tovik::mainInstance().track("L" + std::string(launch ? launch : "?") + "-" + std::to_string(i),
                                        nlohmann::json::object());
        }
    }
    // Ticks as the timer would, each once the requests of the last one have ended (the uploader
    // keeps a few requests out at a time).
    auto& uploader = SessionUploader::sharedUploader();
    // Every other launch posts nothing (the network is down): its events are archived undelivered.
    const char* launch = std::getenv(kLaunchVariable);
    const bool offline = role == "killloop" && launch && std::atoi(launch) % 2 == 0;
    const int ticks = role == "drain" ? 400 : offline ? 0 : 2;
    for (int tick = 0; tick < ticks; ++tick) {
        if (role == "drain" && !loopEventsPending()) break;
        const auto before = uploader.requestsStarted();
        uploader.eventUploadIntervalAction();
        pumpUntil([&] { return uploader.requestsStarted() > before; }, 0.5);
        pumpUntil([&] { return uploader.requestsInFlight() == 0; }, 5);
    }
    platform::Application::shared().terminate();
    _exit(kChildDone);
}

[[noreturn]] void runChildRole(const std::string& role) {
    applyNetworkFromEnvironment();
    if (role.rfind("crash:", 0) == 0) {
        const std::size_t a = role.find(':', 6), b = role.find(':', a + 1);
        runCrashRole(role.substr(6, a - 6), role.substr(a + 1, b - a - 1), role.substr(b + 1));
    }
    if (role == "killloop" || role == "drain") runLaunchRole(role);
    if (role == "sigterm") {
        // In the foreground with events the collector has not accepted (no upload tick yet), the
        // system stops the process.
        if (!initializeWithSession()) _exit(kChildSetUpFailed);
        std::ofstream(platform::AppContainer::root() / "session-id") << SessionManager::sharedManager().currentSession()->sessionId();
        for (int i = 0; i < 5; ++i) Tovik::mainInstance().track("Lterm-" + std::to_string(i), {{"i", i}});
        ::kill(::getpid(), SIGTERM);
        platform::RunLoop::main().runFor(10);
        _exit(kChildSurvivedTheCrash);
    }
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

    pid_t spawnChild(const std::string& role, const std::vector<std::string>& extra = {}) {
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
        for (const auto& v : extra) variables.push_back(v);
        std::vector<char*> envp;
        for (auto& v : variables) envp.push_back(v.data());
        envp.push_back(nullptr);
        std::string exe = fs::read_symlink("/proc/self/exe").string();
        std::string filter = "--gtest_filter=-*";
        char* argv[] = {exe.data(), filter.data(), nullptr};

        pid_t pid = 0;
        if (::posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
        return pid;
    }

    ChildEnd runChild(const std::string& role, const std::vector<std::string>& extra = {}) {
        ChildEnd end;
        const pid_t pid = spawnChild(role, extra);
        if (pid <= 0) return end;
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

    // How often the collector received each custom event of the kill loop.
    std::map<std::string, std::size_t> receivedCustomKeys() const {
        std::map<std::string, std::size_t> keys;
        for (const auto& batch : events_->batches()) {
            for (const auto& event : batch.events) {
                const auto& d = event.at("d");
                if (d.at("et") != static_cast<std::int64_t>(EventType::Custom)) continue;
                const std::string key = d.value("k", "");
                if (key.rfind("L", 0) == 0) ++keys[key];
            }
        }
        return keys;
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

// SIGTERM is no crash: the application hears will-terminate, the library ends and archives the
// session, and the process still ends by the signal. The next launch delivers every event.
TEST_F(CrashCaptureTest, SigtermInTheForegroundArchivesTheSessionAndTheNextLaunchUploadsIt) {
    const ChildEnd end = runChild("sigterm");
    ASSERT_TRUE(end.signaled) << "exit code " << end.exitCode;
    EXPECT_EQ(end.signal, SIGTERM) << "the child still ends by the signal";
    EXPECT_TRUE(receivedCustomKeys().empty()) << "nothing was accepted before the signal";

    const auto sessions = archivedSessions();
    ASSERT_EQ(sessions.size(), 1u);
    EXPECT_EQ(sessions[0]->sessionId(), childSessionId());
    EXPECT_FALSE(sessions[0]->crashed());
    EXPECT_TRUE(appCrashEvents(sessions[0]).empty());

    EXPECT_EQ(runChild("drain").exitCode, kChildDone);
    const auto keys = receivedCustomKeys();
    ASSERT_EQ(keys.size(), 5u);
    for (const auto& [key, count] : keys) EXPECT_EQ(count, 1u) << key;
    EXPECT_EQ(keys.begin()->first, "Lterm-0");
}

TEST_F(CrashCaptureTest, HostThatIgnoresSigpipeKeepsIgnoringIt) {
    const ChildEnd end = runChild("sigpipe");
    EXPECT_FALSE(end.signaled) << "signal " << end.signal;
    EXPECT_EQ(end.exitCode, kChildDone);
}

// ---- every fatal kind, with the crash path's locks held ------------------------------------------

struct CrashCase {
    std::string kind;    // segv, abort, bus, exception
    std::string holder;  // none, other, self
    // buffer, session, batch: the locks of the recorded state. defaults (user defaults, read for the
    // paused flag), recorder (the recording controller's, with recording off), clock (which clock is
    // in force), container (the app container's root). With a segment being recorded: asset (the
    // segment's), writer (the frame recorder's), controller (the recording controller's). With no
    // holder: "-", or "recording" for a crash while a segment is recorded.
    std::string lock;
    int signal;  // how the child ends
};

void PrintTo(const CrashCase& c, std::ostream* out) { *out << c.kind << " " << c.holder << " " << c.lock; }

std::vector<CrashCase> crashCases() {
    const std::pair<const char*, int> kinds[] = {{"segv", SIGSEGV}, {"abort", SIGABRT}, {"bus", SIGBUS}, {"exception", SIGABRT}};
    std::vector<CrashCase> cases;
    for (const auto& [kind, signal] : kinds) {
        cases.push_back({kind, "none", "-", signal});
        for (const char* holder : {"other", "self"}) {
            for (const char* lock : {"buffer", "session", "batch"}) cases.push_back({kind, holder, lock, signal});
        }
    }
    // The plain locks that the crash path once waited on, and those of the recording side: a signal, an
    // abort and an uncaught exception each, held by another thread and by the crashing one.
    const std::pair<const char*, int> plainKinds[] = {{"segv", SIGSEGV}, {"abort", SIGABRT}, {"exception", SIGABRT}};
    for (const auto& [kind, signal] : plainKinds) {
        cases.push_back({kind, "none", "recording", signal});
        for (const char* holder : {"other", "self"}) {
            for (const char* lock : {"defaults", "recorder", "clock", "container", "asset", "writer", "controller"})
                cases.push_back({kind, holder, lock, signal});
        }
    }
    return cases;
}

class CrashMatrixTest : public CrashCaptureTest, public ::testing::WithParamInterface<CrashCase> {
protected:
    static std::size_t customEventsNamed(const SessionPtr& session, const std::string& key) {
        std::size_t n = 0;
        std::vector<EventMessagePtr> batches = session->eventMessages();
        if (auto current = session->eventMessage()) batches.push_back(current);
        for (const auto& batch : batches) {
            for (const auto& e : batch->eventsSet()) {
                auto custom = std::dynamic_pointer_cast<CustomEvent>(e);
                n += custom && custom->key() == key;
            }
        }
        return n;
    }
    std::size_t uploadedCustomEvents(const std::string& sessionId, const std::string& key) const {
        std::size_t n = 0;
        for (const auto& event : events_->eventsOfSession(sessionId)) {
            const auto& d = event.at("d");
            n += d.at("et") == static_cast<std::int64_t>(EventType::Custom) && d.value("k", "") == key;
        }
        return n;
    }
};

TEST_P(CrashMatrixTest, CrashIsArchivedWithItsEventsAndUploadedAtTheNextLaunch) {
    const CrashCase& c = GetParam();
    const bool recording = isRecordingLock(c.lock) || c.lock == "recording";
    if (recording) env_->server().config().setConfigDocument(recordingConfigurationDocument().dump());
    const ChildEnd end = runChild("crash:" + c.kind + ":" + c.holder + ":" + c.lock);
    ASSERT_TRUE(end.signaled) << "exit code " << end.exitCode;
    EXPECT_EQ(end.signal, c.signal);
    if (recording) {
        EXPECT_TRUE(fs::exists(container_ / "recording")) << "the crash came while a segment was recorded";
        // The segment being written is left where it was, under its recording name, for the next
        // launch's left-over scan (as after a kill).
        std::size_t cut = 0;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(container_ / "Documents" / "Tovik" / childSessionId(), ec)) {
            const std::string name = entry.path().filename().string();
            cut += name.size() > 5 && name.compare(name.size() - 5, 5, "_.mp4") == 0;
        }
        std::string listing;
        for (const auto& entry : fs::recursive_directory_iterator(container_ / "Documents", ec)) listing += entry.path().string() + "\n";
        EXPECT_EQ(cut, 1u) << "the segment cut by the crash; the documents hold:\n" << listing;
    }
    // From the fault to the end of the process: within the handler's limit, which a crash path that
    // waited on a held lock would reach (and then archive nothing).
    double crashedAt = 0;
    std::ifstream(container_ / "crashed-at") >> crashedAt;
    ASSERT_GT(crashedAt, 0.0);
    const double seconds = monotonicSeconds() - crashedAt;
    EXPECT_LT(seconds, CrashSignalHandlers::kCrashPathWait) << "the crash path took " << seconds << " s";

    const auto sessions = archivedSessions();
    ASSERT_EQ(sessions.size(), 1u) << "the crash was not archived";
    EXPECT_EQ(sessions[0]->sessionId(), childSessionId());
    EXPECT_TRUE(sessions[0]->crashed());
    EXPECT_TRUE(sessions[0]->finished());
    EXPECT_EQ(customEventsNamed(sessions[0], "App Crash"), 1u);
    EXPECT_EQ(customEventsNamed(sessions[0], "before crash"), 1u) << "archived with its events";

    EXPECT_EQ(runChild("relaunch").exitCode, kChildDone);
    EXPECT_EQ(uploadedCustomEvents(childSessionId(), "App Crash"), 1u);
    EXPECT_EQ(uploadedCustomEvents(childSessionId(), "before crash"), 1u);
}

INSTANTIATE_TEST_SUITE_P(FatalKindsAndHeldLocks, CrashMatrixTest, ::testing::ValuesIn(crashCases()),
                         [](const ::testing::TestParamInfo<CrashCase>& info) {
                             const CrashCase& c = info.param;
                             if (c.holder == "none") return c.kind + "_none" + (c.lock == "-" ? "" : "_" + c.lock);
                             return c.kind + "_" + c.holder + "_" + c.lock;
                         });

// ---- kills during launches and archive writes ------------------------------------------------------


// What the archives showed between launches: every custom event of the loop ("L<launch>-<i>") that an
// archive held, and for each the count the collector had received when the client recorded it as
// accepted (its batch marked uploaded in the archive, or gone from the archive after delivery).
class ArchiveLedger {
public:
    void look(const std::vector<SessionPtr>& archived, const std::map<std::string, std::size_t>& received) {
        std::set<std::string> pending;
        for (const auto& session : archived) {
            std::vector<EventMessagePtr> batches = session->eventMessages();
            if (auto current = session->eventMessage()) batches.push_back(current);
            for (const auto& batch : batches) {
                for (const auto& e : batch->eventsSet()) {
                    auto custom = std::dynamic_pointer_cast<CustomEvent>(e);
                    if (!custom || !custom->key() || custom->key()->rfind("L", 0) != 0) continue;
                    sessionOf_[*custom->key()] = session->sessionId();
                    if (batch->uploaded()) {
                        accept(*custom->key(), received);
                    } else {
                        pending.insert(*custom->key());
                    }
                }
            }
        }
        for (const auto& [key, session] : sessionOf_) {
            if (!pending.count(key) && received.count(key)) accept(key, received);
        }
    }
    std::set<std::string> lostSessions(const std::map<std::string, std::size_t>& received) const {
        std::set<std::string> lost;
        for (const auto& [key, session] : sessionOf_) {
            if (!received.count(key)) lost.insert(session);
        }
        return lost;
    }
    std::size_t duplicatesAfterAcceptance(const std::map<std::string, std::size_t>& received) const {
        std::size_t n = 0;
        for (const auto& [key, count] : countAtAcceptance_) n += received.count(key) && received.at(key) > count;
        return n;
    }
    std::size_t sessions() const {
        std::set<std::string> all;
        for (const auto& [key, session] : sessionOf_) all.insert(session);
        return all.size();
    }

private:
    void accept(const std::string& key, const std::map<std::string, std::size_t>& received) {
        if (!countAtAcceptance_.count(key)) countAtAcceptance_[key] = received.count(key) ? received.at(key) : 0;
    }
    std::map<std::string, std::string> sessionOf_;
    std::map<std::string, std::size_t> countAtAcceptance_;
};

TEST_F(CrashCaptureTest, KillsDuringLaunchesAndArchiveWritesLoseNoArchivedSession) {
    // Under a sanitizer every launch costs seconds: fewer kills keep the test within its time.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    constexpr int kKills = 15;
#else
    constexpr int kKills = 100;
#endif
    std::mt19937 random(20261227u);
    ArchiveLedger ledger;
    auto launch = [](int n) { return std::string(kLaunchVariable) + "=" + std::to_string(n); };

    // One launch left to end by itself gives the span in which the kills fall.
    const auto started = std::chrono::steady_clock::now();
    ASSERT_EQ(runChild("killloop", {launch(0)}).exitCode, kChildDone);
    const double span = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ledger.look(archivedSessions(), receivedCustomKeys());

    int killed = 0;
    for (int k = 1; k <= kKills; ++k) {
        const pid_t pid = spawnChild("killloop", {launch(k)});
        ASSERT_GT(pid, 0);
        std::uniform_real_distribution<double> moment(0.0, 1.5 * span);
        std::this_thread::sleep_for(std::chrono::duration<double>(moment(random)));
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ++killed;
        }
        ledger.look(archivedSessions(), receivedCustomKeys());
    }
    // Launches that are left to finish deliver what the archive still holds (at least one runs: it also
    // clears what the last kill left behind).
    for (int drain = 0; drain < 4 && (drain == 0 || !ledger.lostSessions(receivedCustomKeys()).empty()); ++drain) {
        EXPECT_EQ(runChild("drain").exitCode, kChildDone);
        ledger.look(archivedSessions(), receivedCustomKeys());
    }

    const auto received = receivedCustomKeys();
    const auto lost = ledger.lostSessions(received);
    std::size_t duplicates = 0;
    for (const auto& [key, count] : received) duplicates += count > 1;
    std::cout << "kill loop (launch span " << span << " s): " << killed << " of " << kKills << " launches killed, " << ledger.sessions()
              << " sessions archived, " << lost.size() << " lost, " << duplicates
              << " events received twice (none may be after acceptance)" << std::endl;
    EXPECT_TRUE(lost.empty()) << lost.size() << " archived sessions never reached the collector";
    std::size_t temporaries = 0;
    for (const auto& entry : fs::directory_iterator(container_ / "Documents")) {
        temporaries += entry.path().filename().string().rfind(".session_config.tmp-", 0) == 0;
    }
    EXPECT_EQ(temporaries, 0u) << "stale temporary files of the archive write";
    std::size_t defaultsTemporaries = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(container_ / "Library" / "Preferences", ec)) {
        defaultsTemporaries += entry.path().filename().string().rfind(".standard.json.tmp-", 0) == 0;
    }
    EXPECT_EQ(defaultsTemporaries, 0u) << "stale temporary files of a user-defaults write";
}

}  // namespace
}  // namespace tovik
