// soak_sessions: a long-running check of what a recording host keeps from one session to the next.
// Not a test and not a Google Benchmark: it runs for many minutes and is started by hand.
//
// A host app on the platform layer (a scrolling list with secure account fields, which the library
// masks) initializes the library against the local services, run as a child process so that what
// they receive does not count in this process's memory. It then plays N sessions: the app in the
// foreground while the list scrolls and the host tracks 50 events a second, then the app in the
// background until the session has ended, its segments have been stitched and the stitched file has
// been uploaded. After each session it prints the process's resident memory (RSS), the heap in use,
// the most threads seen while the session's video was being stitched and uploaded, and the CPU time
// that took; at the end, RSS after the first and after the last session and the growth per session.
//
//   soak_sessions [--sessions 15] [--seconds 60] [--work DIR] [--devserver PATH]
//
// --devserver defaults to tovik-devserver beside this program. Exit status 0 when every session was
// uploaded, 1 otherwise.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "TovikSDK/Tovik.h"
#include "core/SessionManager.h"
#include "core/Session.h"
#include "core/SessionUploader.h"
#include "devserver/DevServer.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/AppContainer.h"
#include "platform/foundation/Bundle.h"
#include "platform/net/NetworkSettings.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "recording/VideoRecorder.h"

extern char** environ;

namespace fs = std::filesystem;
using namespace tovik;
using namespace tovik::platform;

namespace {

constexpr const char* kAccessToken = "soak-access-token";
constexpr const char* kSiteId = "soak-site";
constexpr double kWidth = 390, kHeight = 844;
constexpr int kRows = 60;
constexpr double kRowHeight = 44;
constexpr double kTickSeconds = 0.02;  // one tracked event and one scroll step per tick: 50 a second

// The demo's configuration without feedback forms: 10 frames a second captured (5 encoded), a session
// ends 2 s after the app went to the background, events posted every 2 s.
constexpr const char* kConfiguration = R"({
  "appid": "soak-site", "token": "soak-video-token",
  "baseConfig": {"enabled": true, "eventTrackingUri": "https://collect.tovik.com/v1/events",
    "identifyUri": "https://collect.tovik.com/v1/identify", "replayUploadUri": "https://replay.tovik.com/v1/upload",
    "minVersion": 1, "maxVersion": 99, "sampling": 100, "samplingMax": 100, "maxBackgroundTime": 2,
    "storagePolicy": "keep-new", "maxStorageAllowance": 500.0, "onlyEnableToAuthorizedUsers": false},
  "replayConfig": {"enabled": true, "videoQuality": "medium", "replayUploadConfig": "wifi", "storageMax": 100,
    "hideWebViews": false, "framesBeforeSkipMask": 6,
    "videoQualityParams": {"name": "standard", "params": {"default": [{"device": ["any"], "fps": 10, "scale": 1.0,
      "bitRateMax": 800000, "bitRateFactor": 2.0, "interpolationQuality": "medium"}]}}},
  "feedbackConfig": {"enabled": false, "instances": []},
  "behaviorConfig": {"enabled": true, "eventBufferLimit": 1000, "eventUploadInterval": 2}
})";

double megabytes(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

long long residentBytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A field of /proc/self/smaps_rollup ("AnonHugePages", ...) in bytes; -1 when it cannot be read.
long long rollupBytes(const std::string& field) {
    std::ifstream in("/proc/self/smaps_rollup");
    for (std::string line; std::getline(in, line);)
        if (line.rfind(field + ":", 0) == 0) return std::atoll(line.c_str() + field.size() + 1) * 1024;
    return -1;
}

long long heapInUseBytes() {
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 33))
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long long>(info.uordblks + info.hblkhd);
#else
    return -1;
#endif
}

int threadCount() {
    std::error_code ec;
    int n = 0;
    for (fs::directory_iterator it("/proc/self/task", ec), end; !ec && it != end; it.increment(ec)) ++n;
    return n;
}

double processCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Counts the threads of the process every 10 ms and keeps the most seen since the last reset.
class ThreadSampler {
public:
    ThreadSampler() : thread_([this] {
        while (!stop_.load()) {
            const int n = threadCount();
            int seen = most_.load();
            while (n > seen && !most_.compare_exchange_weak(seen, n)) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }) {}
    ~ThreadSampler() {
        stop_.store(true);
        thread_.join();
    }
    // The most threads seen since the last call (this sampler's own thread included).
    int takeMost() { return most_.exchange(0); }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> most_{0};
    std::thread thread_;
};

// The local services in a child process.
class Services {
public:
    bool start(const fs::path& program, const fs::path& work) {
        const fs::path resources = work / "resources";
        fs::create_directories(resources / "TovikSDKSSLCertificate.bundle");
        fs::create_directories(work / "records");
        const fs::path config = work / "config.json";
        std::ofstream(config) << kConfiguration;
        trustAnchor_ = work / "trust-anchor.pem";
        uploads_ = work / "records" / "replays" / "uploads.jsonl";

        int out[2];
        if (pipe(out) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string logFile = (work / "devserver.log").string();
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> args = {program.string(),
                                         "--record-dir", (work / "records").string(),
                                         "--cert-bundle-dir", (resources / "TovikSDKSSLCertificate.bundle").string(),
                                         "--trust-anchor", trustAnchor_.string(),
                                         "--config-file", config.string(),
                                         "--access-token", kAccessToken,
                                         "--site-id", kSiteId,
                                         "--time-limit", "86400"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int spawned = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(out[1]);
        if (spawned != 0) {
            close(out[0]);
            pid_ = -1;
            return false;
        }
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
        close(out[0]);
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) return false;

        AppContainer::setRoot(work / "container");
        Bundle::setLibraryResourcePath(resources);
        auto& settings = NetworkSettings::shared();
        for (const auto& host : devserver::DevServer::defaultHosts())
            settings.setHostOverride(host + ":443", "127.0.0.1:" + std::to_string(port_));
        settings.setExtraTrustAnchorFile(trustAnchor_);
        return true;
    }

    ~Services() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }

    int port() const { return port_; }

    // Stitched files the replay service has accepted.
    std::size_t uploadsReceived() const {
        std::ifstream in(uploads_);
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) ++n;
        return n;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    fs::path trustAnchor_;
    fs::path uploads_;
};

std::shared_ptr<Label> makeLabel(Rect frame, std::string text) {
    auto label = std::make_shared<Label>(frame);
    label->setText(std::move(text));
    label->font = Font::systemFont(14);
    label->textColor = Color::blackColor();
    return label;
}

struct Screen {
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> controller;
    std::shared_ptr<ScrollView> list;

    Screen() {
        controller = std::make_shared<ViewController>();
        window = std::make_shared<Window>(Rect(0, 0, kWidth, kHeight));
        window->setRootViewController(controller);
        window->makeKeyAndVisible();
        auto root = controller->view();
        root->setFrame(Rect(0, 0, kWidth, kHeight));
        root->setBackgroundColor(Color::whiteColor());
        list = std::make_shared<ScrollView>(Rect(0, 0, kWidth, kHeight));
        list->contentInsetAdjustmentBehavior = ScrollView::InsetAdjustment::Never;
        list->setContentSize(Size{kWidth, kRows * kRowHeight});
        root->addSubview(list);
        for (int row = 0; row < kRows; ++row) {
            auto cell = std::make_shared<View>(Rect(0, row * kRowHeight, kWidth, kRowHeight));
            cell->setBackgroundColor(row % 2 ? Color(0.95, 0.96, 0.98) : Color::whiteColor());
            list->addSubview(cell);
            cell->addSubview(makeLabel(Rect(12, 4, 200, 18), "Payee " + std::to_string(row + 1)));
            // Every third row shows an account number in a secure field: masked in every frame.
            if (row % 3 == 0) {
                auto field = std::make_shared<TextField>(Rect(12, 22, 240, 18));
                field->setSecureTextEntry(true);
                field->setText("DE89 3704 0044 0532 0130 " + std::to_string(row));
                cell->addSubview(field);
            } else {
                cell->addSubview(makeLabel(Rect(12, 22, 240, 18), "Paid on 12 March"));
            }
            cell->addSubview(makeLabel(Rect(290, 12, 90, 20), "-" + std::to_string(10 + row) + ".50"));
        }
        window->layoutIfNeeded();
    }

    // Down to the end of the list and back, 6 points a tick.
    void scroll(long tick) {
        const double range = kRows * kRowHeight - kHeight;
        const long steps = static_cast<long>(range / 6);
        const long phase = tick % (2 * steps);
        list->setContentOffset(Point{0, 6.0 * static_cast<double>(phase <= steps ? phase : 2 * steps - phase)});
    }
};

bool pumpUntil(const std::function<bool()>& done, double seconds) { return RunLoop::main().runUntil(done, seconds); }

}  // namespace

int main(int argc, char** argv) {
    int sessions = 15;
    double seconds = 60;
    fs::path work;
    fs::path devserverProgram = fs::read_symlink("/proc/self/exe").parent_path() / "tovik-devserver";
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        if (flag == "--sessions") sessions = std::max(1, std::atoi(argv[i + 1]));
        else if (flag == "--seconds") seconds = std::max(1.0, std::atof(argv[i + 1]));
        else if (flag == "--work") work = argv[i + 1];
        else if (flag == "--devserver") devserverProgram = argv[i + 1];
        else {
            std::cerr << "usage: soak_sessions [--sessions N] [--seconds S] [--work DIR] [--devserver PATH]\n";
            return 2;
        }
    }
    if (work.empty()) work = fs::temp_directory_path() / ("tovik-soak-" + std::to_string(getpid()));
    fs::remove_all(work);
    fs::create_directories(work);

    RunLoop::main().adoptCurrentThreadAsMain();
    Services services;
    if (!services.start(devserverProgram, work)) {
        std::cerr << "the local services did not start (" << devserverProgram << ")\n";
        return 1;
    }
    std::printf("soak: %d sessions of %.0f s, work folder %s, services on port %d\n", sessions, seconds,
                work.c_str(), services.port());
    Reachability::shared().setSimulatedStatus(ReachabilityStatus::ReachableViaWiFi);
    Screen screen;
    ThreadSampler sampler;
    Application::shared().launch();
    Tovik::initialize(kAccessToken, kSiteId);

    long long firstRss = 0, lastRss = 0;
    int mostThreadsInMerge = 0, mostThreadsRecording = 0;
    std::string previousSession;
    bool allUploaded = true;
    long tick = 0;
    for (int n = 1; n <= sessions; ++n) {
        if (n > 1) Application::shared().enterForeground();
        const bool started = pumpUntil(
            [&] {
                auto s = SessionManager::sharedManager().currentSession();
                return s && s->sessionId() != previousSession && VideoRecorder::sharedInstance().recording();
            },
            30);
        if (!started) {
            std::printf("session %d: no session or no recording started\n", n);
            allUploaded = false;
            break;
        }
        auto session = SessionManager::sharedManager().currentSession();
        previousSession = session->sessionId();

        sampler.takeMost();
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < until) {
            screen.scroll(tick);
            Tovik::mainInstance().track("Row Seen", nlohmann::json{{"row", tick % kRows}, {"session", n}});
            ++tick;
            RunLoop::main().runFor(kTickSeconds);
        }
        const int threadsRecording = sampler.takeMost();

        // The end: the background idle time ends the session, its recording is stitched and uploaded.
        const std::size_t uploadsBefore = services.uploadsReceived();
        const double cpuBefore = processCpuSeconds();
        const auto endStart = std::chrono::steady_clock::now();
        Application::shared().enterBackground();
        const bool uploaded = pumpUntil(
            [&] {
                return session->finished() && services.uploadsReceived() > uploadsBefore &&
                       SessionUploader::sharedUploader().videoUploadsInFlight() == 0 &&
                       SessionUploader::sharedUploader().requestsInFlight() == 0;
            },
            300);
        const double endSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - endStart).count();
        const double cpu = processCpuSeconds() - cpuBefore;
        RunLoop::main().runFor(1.0);
        const int threadsInMerge = sampler.takeMost();
        if (!uploaded) allUploaded = false;

        const long long rss = residentBytes();
        if (n == 1) firstRss = rss;
        lastRss = rss;
        mostThreadsInMerge = std::max(mostThreadsInMerge, threadsInMerge);
        mostThreadsRecording = std::max(mostThreadsRecording, threadsRecording);
        const long long heap = heapInUseBytes();
        const long long huge = rollupBytes("AnonHugePages");
        std::printf("session %2d: RSS %6.1f MB (%5.1f MB of it transparent huge pages), heap in use %5.1f MB, threads "
                    "recording %2d, threads at the merge's peak %2d, background to upload %5.1f s, CPU %5.1f s%s\n",
                    n, megabytes(rss), huge >= 0 ? megabytes(huge) : -1.0, heap >= 0 ? megabytes(heap) : -1.0,
                    threadsRecording, threadsInMerge, endSeconds, cpu, uploaded ? "" : "  (NOT UPLOADED)");
        std::fflush(stdout);
    }

    std::printf("RSS after the first session %.1f MB, after the last %.1f MB: %+.2f MB per session over %d sessions\n",
                megabytes(firstRss), megabytes(lastRss),
                sessions > 1 ? megabytes(lastRss - firstRss) / (sessions - 1) : 0.0, sessions);
    std::printf("most threads while recording %d, at the peak of a merge %d (this check's sampler included)\n",
                mostThreadsRecording, mostThreadsInMerge);
    Tovik::disable();
    RunLoop::main().runFor(0.5);
    return allUploaded ? 0 : 1;
}
