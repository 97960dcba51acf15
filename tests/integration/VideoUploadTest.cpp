// The video road against the local replay upload service over pinned HTTPS: real MP4 files in
// session folders of the home folder, the uploader's multipart request streamed from them, what the
// service received (query, headers, part), the answers that delete or keep a file, and the left-over
// scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "core/CertificatePinningHelper.h"
#include "core/Session.h"
#include "core/config/BaseConfigurationModel.h"
#include "core/config/ConfigurationModel.h"
#include "core/SessionUploader.h"
#include "core/VideoFiles.h"
#include "core/upload/UploadTestSupport.h"
#include "devserver/ReplayUploadService.h"
#include "platform/dispatch/Clock.h"
#include "platform/foundation/AppContainer.h"
#include "platform/media/Asset.h"
#include "platform/media/VideoTestSupport.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "recording/VideoAsset.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using devserver::Fault;
using devserver::ReceivedReplay;
using devserver::ReplayUploadService;
using uploadtest::waitFor;

// SetUp registers this pair with the replay service as the expected credentials. The id must come
// back in the site_id query field and in the x-authorized-identity header, the token in
// x-authorized-token.
constexpr const char* kAppId = "app-7";         // the standard configuration document's
constexpr const char* kToken = "video-token";
// Folder names for sessions of earlier runs. The tests expect the folder's name to arrive as the
// session_id of the files in it.
const std::string kEarlierA(32, 'a');
const std::string kEarlierB(32, 'b');

// Binary mode keeps the bytes unchanged for the comparison with what the service stored. A file
// that can't be opened gives an empty string, not an error.
std::string readAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A real H.264 MP4 of `frames` frames, 100 ms apart.
void writeMovie(const fs::path& file, int frames = 10) {
    fs::create_directories(file.parent_path());
    testing::FixtureSpec spec;
    spec.frames = testing::uniformFrames(frames, 100, {200, 30, 30});
    // A fatal assertion in a helper leaves only the helper: the calling test is marked as failed
    // but runs on.
    ASSERT_EQ(testing::writeFixture(file, spec), platform::AssetWriterStatus::Completed) << file;
}

// The cast cuts off fractions of a millisecond. Expected end_ts values are built from this number
// and compared as text, so the uploader has to arrive at the same whole millisecond.
long long durationMs(const fs::path& file) {
    return static_cast<long long>(platform::Asset::assetWithURL(file, true)->duration().seconds() * 1000.0);
}

// Drives the shared uploader with a local server behind it and a fake world around it. The
// uploader, the clock and the reachability state outlive a test, so they are set up afresh before
// each one and put back after it.
class VideoUploadTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock_ = std::make_shared<platform::ManualClock>();
        platform::Clock::install(clock_);
        env_ = std::make_unique<testsupport::DevServerEnvironment>();
        // If the server did not start, GoogleTest skips the test body but still calls TearDown,
        // which therefore must not use world_ or current_.
        ASSERT_TRUE(env_->started());
        replay().setExpectedCredentials(kAppId, kToken);
        platform::Reachability::shared().reset();
        platform::Application::shared().resetForTesting();
        // Reset comes before the environments are installed, so nothing from an earlier test acts
        // on the new world. The relaunch test below repeats this order.
        uploader().resetForTesting();
        world_ = std::make_unique<uploadtest::FakeWorld>();
        // This session is the one being recorded. Its id names currentFolder(), which the scan
        // leaves alone, and its uploads are the ones that report vus.
        current_ = Session::initWithSiteId(uploadtest::kSiteId, "user-1");
        world_->queue.push_back(current_);
        uploader().setEnvironment(world_->environment());
        uploader().stopEventUploadInterval();  // the event road stays out of these tests

        SessionUploader::VideoEnvironment video;
        // Each report is stored in order of arrival. The lock is the one the reading helpers take,
        // so a report may come from another thread while the test looks at the list.
        video.sendSessionInternalProperties = [this](const nlohmann::json& properties) {
            std::lock_guard lock(mutex_);
            statuses_.push_back(properties);
        };
        // Both gates read the flags at the time of the call, so a test can flip them after the
        // environment is installed.
        video.lowPowerModeEnabled = [this] { return lowPower_.load(); };
        video.canUploadSessionsInCurrentNetwork = [this](const ConfigurationModel&) { return networkAllowed_.load(); };
        uploader().setVideoEnvironment(std::move(video));
        home_ = platform::AppContainer::documents() / "Tovik";
    }

    void TearDown() override {
        // The callbacks capture this fixture, so uploads have to finish before the environment is
        // removed and the members are destroyed. The result is not checked: teardown goes on even
        // if the wait fails.
        waitFor([] { return SessionUploader::sharedUploader().videoUploadsInFlight() == 0; });
        uploader().setVideoEnvironment({});
        uploader().resetForTesting();
        // The server goes down only after the uploader has been reset.
        env_.reset();
        platform::Reachability::shared().reset();
        platform::Clock::install(nullptr);
    }

    static SessionUploader& uploader() { return SessionUploader::sharedUploader(); }
    ReplayUploadService& replay() { return env_->server().replay(); }
    fs::path currentFolder() const { return home_ / current_->sessionId(); }

    // Uploads and waits until nothing is in flight.
    void upload(const fs::path& file) {
        // The wait depends on the upload being counted as in flight before this call returns;
        // otherwise it could pass before the upload had begun.
        uploader().uploadFileAtPath(file);
        ASSERT_TRUE(waitFor([] { return SessionUploader::sharedUploader().videoUploadsInFlight() == 0; }));
    }
    // Returns a copy of the rs codes in the order they were sent. A report without rs still adds
    // an entry, so it can't slip past a comparison of the whole list.
    std::vector<std::string> statusCodes() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const auto& s : statuses_) out.push_back(s.value("rs", ""));
        return out;
    }
    nlohmann::json lastStatus() {
        std::lock_guard lock(mutex_);
        // With no report yet this is a null JSON value. contains() is false on it, so a caller's
        // assertion fails cleanly where back() on an empty vector would be undefined.
        return statuses_.empty() ? nlohmann::json() : statuses_.back();
    }
    void clearStatuses() {
        std::lock_guard lock(mutex_);
        statuses_.clear();
    }

    std::shared_ptr<platform::ManualClock> clock_;
    std::unique_ptr<testsupport::DevServerEnvironment> env_;
    std::unique_ptr<uploadtest::FakeWorld> world_;
    SessionPtr current_;
    fs::path home_;
    // Guards statuses_ only; the two flags below are atomic and need no lock.
    std::mutex mutex_;
    std::vector<nlohmann::json> statuses_;
    std::atomic<bool> lowPower_{false};
    std::atomic<bool> networkAllowed_{true};
};

// Every field and header as the service received it, for the name shapes a recording can have.
TEST_F(VideoUploadTest, SendsEveryQueryFieldHeaderAndThePartForEachNameShape) {
    struct Case {
        std::string file;
        std::string start;
        std::optional<std::string> end;  // none: start + the movie's duration
        std::string partFileName;
    };
    const Case cases[] = {
        {"1700000000000_1700000004000.mp4", "1700000000000", "1700000004000", "1700000000000_1700000004000.mp4"},
        {"1700000000000_.mp4", "1700000000000", std::nullopt, "1700000000000_.mp4"},
        {"1700000000000_1700000009000_tmp.mp4", "1700000000000", std::nullopt, "1700000000000_1700000009000.mp4"},
        {"1700000000000.mp4", "1700000000000", std::nullopt, "1700000000000.mp4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        replay().clear();
        clearStatuses();
        const fs::path file = currentFolder() / c.file;
        writeMovie(file);
        const std::string bytes = readAll(file);
        const long long length = durationMs(file);
        ASSERT_GT(length, 900);

        upload(file);
        const auto uploads = replay().uploads();
        ASSERT_EQ(uploads.size(), 1u);
        const ReceivedReplay& received = uploads[0];
        EXPECT_EQ(received.status, 200) << received.error;
        EXPECT_EQ(received.field("session_id"), current_->sessionId());
        EXPECT_EQ(received.field("site_id"), kAppId);
        EXPECT_EQ(received.field("start_ts"), c.start);
        EXPECT_EQ(received.field("end_ts"), c.end.value_or(std::to_string(std::stoll(c.start) + length)));
        EXPECT_EQ(received.field("height"), "48") << "the file's own size";
        EXPECT_EQ(received.field("width"), "64");
        EXPECT_EQ(received.field("fps"), "30");
        EXPECT_EQ(received.queryFields.size(), 7u);
        EXPECT_EQ(received.query.back(), '&');
        EXPECT_EQ(received.header("x-authorized-identity"), kAppId);
        EXPECT_EQ(received.header("x-authorized-token"), kToken);
        EXPECT_EQ(received.header("Content-Type").rfind("multipart/form-data; boundary=", 0), 0u)
            << received.header("Content-Type");
        EXPECT_EQ(received.partCount, 1u);
        EXPECT_EQ(received.partName, "data");
        EXPECT_EQ(received.partContentType, "video/mp4");
        EXPECT_EQ(received.partFileName, c.partFileName);
        EXPECT_TRUE(received.content == bytes) << "the part is the file as it was on disk";
        EXPECT_EQ(readAll(received.storedFile), bytes);

        EXPECT_FALSE(fs::exists(file)) << "200 deletes the file";
        EXPECT_EQ(statusCodes(), (std::vector<std::string>{"wup", "uv", "vus"}));
    }
}

// Answers other than 200 with JSON keep the file and report why; no scan runs.
// The certificate is looked up by the host of the upload address, whatever its path: a ".com" host
// finds its own pin; a host whose certificate is not in the bundle is refused before any byte reaches
// it (the same server accepts the upload once its certificate is there).
TEST_F(VideoUploadTest, PinIsFoundByTheHostOfTheUploadAddress) {
    struct Name {
        const char* address;
        const char* name;  // the certificate name looked up
    };
    const Name names[] = {
        {"https://replay.tovik.com/v1/upload", "replay.tovik.com"},
        {"https://replay.tovik.com/api/v1/upload", "replay.tovik.com"},
        {"https://replay.tovik.com/upload", "replay.tovik.com"},
        {"https://Replay.Tovik.com:443/a/b/c/upload?x=1", "replay.tovik.com"},
        {"https://user@replay.tovik.com/v1/upload", "replay.tovik.com"},
        // Not a ".com" host: its base address keeps its slash and matches no certificate.
        {"https://replay.tovik.io/v1/upload", "replay.tovik.io/"},
    };
    for (const auto& n : names) {
        SCOPED_TRACE(n.address);
        EXPECT_EQ(CertificatePinningHelper::cleanUrl(CertificatePinningHelper::baseAddressOfHost(n.address)), n.name);
    }
    EXPECT_EQ(CertificatePinningHelper::baseAddressOfHost("https:///v1/upload"), "");

    struct Case {
        const char* address;
        bool pinned;
    };
    const Case cases[] = {
        {"https://replay.tovik.com/api/v1/upload", true},
        {"https://replay.tovik.com/v1/upload", true},
        {"https://feedback.tovik.com/v1/upload", false},  // served, but its certificate is taken away
    };
    const fs::path feedbackPin = env_->certificateBundle() / "feedback.tovik.com.der";
    const std::string feedbackDer = readAll(feedbackPin);
    ASSERT_FALSE(feedbackDer.empty());
    fs::remove(feedbackPin);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        replay().clear();
        clearStatuses();
        {
            std::lock_guard lock(world_->mutex);
            nlohmann::json document = uploadtest::configurationDocument();
            document["baseConfig"]["replayUploadUri"] = c.address;
            world_->configuration = uploadtest::makeConfiguration(document);
        }
        const fs::path file = currentFolder() / "1700000000000_1700000004000.mp4";
        writeMovie(file);
        upload(file);
        if (c.pinned) {
            ASSERT_EQ(replay().uploads().size(), 1u);
            EXPECT_EQ(replay().uploads()[0].status, 200);
            EXPECT_FALSE(fs::exists(file));
            EXPECT_EQ(statusCodes(), (std::vector<std::string>{"wup", "uv", "vus"}));
        } else {
            EXPECT_TRUE(replay().uploads().empty()) << "refused before the request";
            EXPECT_TRUE(fs::exists(file));
            EXPECT_EQ(lastStatus().value("rs", ""), "vuf");
            // With its certificate back, the same address uploads.
            std::ofstream(feedbackPin, std::ios::binary) << feedbackDer;
            clearStatuses();
            upload(file);
            ASSERT_EQ(replay().uploads().size(), 1u);
            EXPECT_EQ(statusCodes(), (std::vector<std::string>{"wup", "uv", "vus"}));
        }
    }
}

// Width and height are the stitched file's own, not the screen's at upload time: a portrait file
// uploaded while the device is in landscape still reports its portrait size.
TEST_F(VideoUploadTest, LandscapeUploadReportsTheFileOwnSize) {
    const fs::path file = currentFolder() / "1700000000000_1700000004000.mp4";
    fs::create_directories(file.parent_path());
    testing::FixtureSpec spec;
    spec.width = 196;
    spec.height = 422;
    spec.frames = testing::uniformFrames(5, 100, {30, 200, 30});
    ASSERT_EQ(testing::writeFixture(file, spec), platform::AssetWriterStatus::Completed);
    platform::Application::shared().setStatusBarOrientation(platform::kInterfaceOrientationLandscapeLeft);
    const auto bounds = platform::Screen::mainScreen()->bounds();
    ASSERT_GT(bounds.size.width, bounds.size.height) << "the screen is in landscape";

    upload(file);
    platform::Application::shared().setStatusBarOrientation(platform::kInterfaceOrientationPortrait);
    ASSERT_EQ(replay().uploads().size(), 1u);
    EXPECT_EQ(replay().uploads()[0].field("width"), "196");
    EXPECT_EQ(replay().uploads()[0].field("height"), "422");
}

// Answers other than 200 with JSON keep the file and report why; no scan runs.
TEST_F(VideoUploadTest, AnswersOtherThanA200WithJsonKeepTheFile) {
    struct Case {
        const char* name;
        Fault fault;
        std::string reasonStart;
    };
    // As used here, a Fault holds a status, a delay, whether the connection is dropped, and a
    // body. An unset status leaves the route's own answer in place.
    const Case cases[] = {
        {"other 2xx", Fault{201}, "failed to upload video"},
        {"200 that is not JSON", Fault{200, 0, false, std::string("stored, thanks")}, "The data couldn't be read"},
        {"500", Fault{500}, "Request failed"},
        {"dropped connection", Fault{std::nullopt, 0, true}, ""},
    };
    // Bait for the scan: a readable movie in an earlier session's folder, which a scan would
    // upload and delete.
    const fs::path leftOver = home_ / kEarlierA / "1_2.mp4";
    writeMovie(leftOver);
    const fs::path file = currentFolder() / "1700000000000_1700000001000.mp4";
    writeMovie(file);
    // The counter runs on, so the test compares differences. Four starts for four cases also shows
    // that the left-over was never offered.
    const std::size_t before = uploader().videoUploadsStarted();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearStatuses();
        env_->server().setFault(ReplayUploadService::kPath, c.fault);
        upload(file);
        EXPECT_TRUE(fs::exists(file));
        EXPECT_EQ(statusCodes(), (std::vector<std::string>{"wup", "uv", "vuf"}));
        const nlohmann::json status = lastStatus();
        ASSERT_TRUE(status.contains("re"));
        EXPECT_FALSE(status["re"].get<std::string>().empty());
        EXPECT_EQ(status["re"].get<std::string>().rfind(c.reasonStart, 0), 0u) << status;
    }
    env_->server().clearFaults();
    EXPECT_TRUE(fs::exists(leftOver)) << "no scan after a failure";
    EXPECT_EQ(uploader().videoUploadsStarted() - before, 4u);
}

// The name is well formed but the content is no movie. The check comes before the request, so uv
// is missing and the service sees nothing. Deleting the file also means that no later scan can
// offer it again.
TEST_F(VideoUploadTest, UnreadableFileIsDeletedWithItsReport) {
    const fs::path file = currentFolder() / "1700000000000_1700000001000.mp4";
    fs::create_directories(file.parent_path());
    { std::ofstream(file) << "not a movie at all"; }
    upload(file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(statusCodes(), (std::vector<std::string>{"wup", "vnunr"}));
    EXPECT_TRUE(replay().uploads().empty());
}

// Each gate before the request keeps the file and sends nothing.
TEST_F(VideoUploadTest, GatesBeforeTheRequestKeepTheFile) {
    const fs::path file = currentFolder() / "1700000000000_1700000001000.mp4";
    writeMovie(file);
    struct Case {
        const char* name;
        std::function<void()> close;
        std::vector<std::string> statuses;
    };
    // The expected codes show the order of the gates. An uninitialized facade stops the upload
    // before the first report, while the other three stop it after wup. A missing configuration
    // adds no code of its own.
    const Case cases[] = {
        {"facade not initialized", [this] { world_->initialized = false; }, {}},
        {"low-power mode", [this] { lowPower_ = true; }, {"wup", "vnulbm"}},
        {"network not allowed", [this] { networkAllowed_ = false; }, {"wup", "vnucwo"}},
        {"no configuration", [this] { std::lock_guard lock(world_->mutex); world_->configuration = nullptr; }, {"wup"}},
    };
    // Kept because the last case sets the world's pointer to null; every pass puts it back.
    const auto configuration = world_->configuration;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clearStatuses();
        c.close();
        upload(file);
        EXPECT_EQ(statusCodes(), c.statuses);
        EXPECT_TRUE(fs::exists(file));
        // All gates are opened again whichever one was closed, so each case is stopped by its own
        // gate alone.
        world_->initialized = true;
        lowPower_ = false;
        networkAllowed_ = true;
        std::lock_guard lock(world_->mutex);
        world_->configuration = configuration;
    }
    // Having no path is allowed and does nothing. The count below covers this call and all the
    // cases above.
    uploader().uploadFileAtPath(std::nullopt);
    EXPECT_EQ(replay().uploads().size(), 0u);
}

// While the uploads of a scan are in flight, a second scan and a second call offer nothing again;
// empty folders and loose files go, the current session's folder and held files stay.
TEST_F(VideoUploadTest, ScanOffersEachLeftOverOnceWhileUploadsAreInFlight) {
    const fs::path a = home_ / kEarlierA / "1700000000000_1700000001000.mp4";
    const fs::path b = home_ / kEarlierB / "1700000002000_1700000003000.mp4";
    const fs::path held = home_ / std::string(32, 'd') / "1700000005000_1700000006000.mp4";
    const fs::path mine = currentFolder() / "1700000007000_.mp4";
    writeMovie(a);
    writeMovie(b);
    writeMovie(held);
    writeMovie(mine);
    fs::create_directories(home_ / std::string(32, 'e'));
    { std::ofstream(home_ / "loose.mp4") << "x"; }
    VideoFiles::holdFile(held);

    // The delay only keeps the requests open; the route answers after it.
    env_->server().setFault(ReplayUploadService::kPath, Fault{std::nullopt, 1.0, false});
    const std::size_t before = uploader().videoUploadsStarted();
    uploader().checkDirectoryForMissingUploads();
    EXPECT_EQ(uploader().videoUploadsInFlight(), 2u);
    uploader().checkDirectoryForMissingUploads();
    uploader().uploadFileAtPath(a);
    EXPECT_EQ(uploader().videoUploadsStarted() - before, 2u);
    EXPECT_FALSE(fs::exists(home_ / std::string(32, 'e')));
    EXPECT_FALSE(fs::exists(home_ / "loose.mp4"));

    ASSERT_TRUE(waitFor([] { return SessionUploader::sharedUploader().videoUploadsInFlight() == 0; }));
    env_->server().clearFaults();
    ASSERT_TRUE(waitFor([] { return SessionUploader::sharedUploader().videoUploadsInFlight() == 0; }));
    std::multiset<std::string> sessions;
    for (const auto& received : replay().acceptedUploads()) sessions.insert(received.field("session_id"));
    EXPECT_EQ(sessions, (std::multiset<std::string>{kEarlierA, kEarlierB}));
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_TRUE(fs::exists(mine)) << "the folder being recorded into is never scanned";
    EXPECT_TRUE(fs::exists(held));
    const auto codes = statusCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "vus"), 0) << "earlier sessions' files send no vus";

    VideoFiles::releaseFile(held);
    uploader().checkDirectoryForMissingUploads();
    ASSERT_TRUE(waitFor([] { return SessionUploader::sharedUploader().videoUploadsInFlight() == 0; }));
    EXPECT_FALSE(fs::exists(held)) << "released, it is offered and uploaded";
}

// A run ended by a crash or a kill leaves its finished segments in its session folder; the next
// launch's first successful upload runs the scan, which uploads them.
TEST_F(VideoUploadTest, FinishedSegmentsOfAKilledRunAreUploadedAfterTheNextLaunch) {
    const fs::path earlier = home_ / kEarlierA;
    const fs::path renamed = earlier / "1700000000000_1700000001000.mp4";  // closed before a rotation
    const fs::path unstamped = earlier / "1700000001000_.mp4";             // finished, never renamed
    const fs::path cut = earlier / "1700000002000_.mp4";                   // killed while written
    writeMovie(renamed);
    // Five frames where the other movies have ten, so the frame count below identifies this
    // segment.
    writeMovie(unstamped, 5);
    writeMovie(cut);
    // Cutting the file to a third of its size leaves it unreadable, which the vnunr report below
    // confirms.
    fs::resize_file(cut, fs::file_size(cut) / 3);
    // Measured now, since the file is gone once uploaded. If it lasts 500 ms, the expected end_ts
    // is 1700000001000 + 500 = 1700000001500.
    const long long unstampedLength = durationMs(unstamped);

    // The next launch: a fresh uploader state and a new current session, whose recording uploads.
    uploader().resetForTesting();
    uploader().setEnvironment(world_->environment());
    uploader().stopEventUploadInterval();
    const fs::path stitched = currentFolder() / "1700000100000_1700000104000.mp4";
    writeMovie(stitched);
    upload(stitched);
    // The three are stitched, renamed and unstamped. The wait inside upload() can end before the
    // scan has started its own uploads, so the accepted count is needed as well; zero in flight
    // then means the uploader has finished with the files.
    ASSERT_TRUE(waitFor([&] { return replay().acceptedCount() == 3 && uploader().videoUploadsInFlight() == 0; }));

    std::map<std::string, ReceivedReplay> byName;
    for (const auto& received : replay().acceptedUploads()) byName[received.partFileName] = received;
    // The counts are asserted first because operator[] below would insert an empty record for a
    // missing name.
    ASSERT_EQ(byName.count("1700000000000_1700000001000.mp4"), 1u);
    ASSERT_EQ(byName.count("1700000001000_.mp4"), 1u);
    EXPECT_EQ(byName["1700000000000_1700000001000.mp4"].field("session_id"), kEarlierA);
    EXPECT_EQ(byName["1700000001000_.mp4"].field("end_ts"), std::to_string(1700000001000LL + unstampedLength));
    EXPECT_TRUE(testing::decodeVideo(byName["1700000001000_.mp4"].storedFile, false).frames.size() == 5u)
        << "the service received the whole segment";
    EXPECT_FALSE(fs::exists(cut)) << "the cut file is unreadable and deleted";
    const auto codes = statusCodes();
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "vnunr"), 1);
    EXPECT_TRUE(waitFor([&] { return !fs::exists(earlier); })) << "the emptied folder goes at the next scan";
}

TEST_F(VideoUploadTest, AddressEncodesEachValueOnItsOwn) {
    struct Case {
        std::string uri;
        std::vector<std::pair<std::string, std::string>> parameters;
        std::string address;
    };
    // A & or = inside a value becomes %26 or %3D, so it can't begin a field of its own. An address
    // that already ends in ? gets no second one, and ü is encoded as its two UTF-8 bytes, C3 and
    // BC. Each field ends with &, and without fields the ? still stands.
    const Case cases[] = {
        {"https://replay.tovik.com/v1/upload", {{"session_id", "a&site_id=evil"}, {"fps", "30"}},
         "https://replay.tovik.com/v1/upload?session_id=a%26site_id%3Devil&fps=30&"},
        {"https://replay.tovik.com/v1/upload?", {{"site_id", "my site/ü"}},
         "https://replay.tovik.com/v1/upload?site_id=my%20site%2F%C3%BC&"},
        {"https://replay.tovik.com/v1/upload", {}, "https://replay.tovik.com/v1/upload?"},
    };
    for (const Case& c : cases) EXPECT_EQ(SessionUploader::videoUploadAddress(c.uri, c.parameters), c.address);

    EXPECT_TRUE(uploader().requestParametersForSessionId("", "1", "2").empty());
    {
        // The inner block releases the lock before the uploader is called, so a callback that
        // takes the same mutex can't deadlock.
        std::lock_guard lock(world_->mutex);
        world_->configuration->appid.reset();
    }
    // Without an appid the result is an empty list, not a list that lacks site_id.
    EXPECT_TRUE(uploader().requestParametersForSessionId("abc", "1", "2").empty());
}

TEST_F(VideoUploadTest, DeletesOnlySafePathsOfTheHomeFolder) {
    const fs::path outside = platform::AppContainer::documents() / "keep";
    fs::create_directories(outside);
    { std::ofstream(outside / "a.mp4") << "x"; }
    fs::create_directories(home_);
    fs::create_symlink(outside, home_ / kEarlierA);
    // This path begins with home_ but leads through the link into keep; the next one leaves by way
    // of "..". Both must be refused, so a comparison of the leading text alone would not do.
    uploader().deleteDirectoryAtPath(home_ / kEarlierA / "a.mp4");
    uploader().deleteDirectoryAtPath(home_ / ".." / "keep");
    uploader().checkDirectoryForMissingUploads();  // a link entry is not followed
    ASSERT_TRUE(waitFor([] { return SessionUploader::sharedUploader().videoUploadsInFlight() == 0; }));
    EXPECT_TRUE(fs::exists(outside / "a.mp4"));
    EXPECT_TRUE(replay().uploads().empty());
    // A real folder goes together with what is in it. This also shows that the files above
    // survived because of their paths, not because the method deletes nothing.
    fs::create_directories(home_ / kEarlierB / "nested");
    uploader().deleteDirectoryAtPath(home_ / kEarlierB);
    EXPECT_FALSE(fs::exists(home_ / kEarlierB));
}

}  // namespace
}  // namespace tovik
