// The form transport against the local feedback service over pinned HTTPS on loopback: fetch and
// unscramble, the answers' length rule, refused statuses, submissions and their event, refused
// servers, the credential gate, and requests that run side by side.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vector>

#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/config/ConfigDocuments.h"
#include "core/events/CustomEvent.h"
#include "core/config/LogCapture.h"
#include "devserver/DevServer.h"
#include "devserver/FeedbackService.h"
#include "devserver/ServerCertificate.h"
#include "feedback/FeedbackAPIManager.h"
#include "feedback/FeedbackPayloadCodec.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/HttpClient.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using devserver::DevServer;
using devserver::FeedbackService;
using nlohmann::json;
using testsupport::DevServerEnvironment;
using testsupport::LogCapture;

constexpr const char* kFormAddress = "https://feedback.tovik.com/feedback/form";
constexpr const char* kAnswerAddress = "https://feedback.tovik.com/submit-feedback";
constexpr const char* kFormId = "fb-4711";

// Opened in binary mode so the bytes reach the encoder unchanged on any platform. A missing file
// gives an empty string here, not an error, so it first shows up as a failed assertion in the test
// that uses the text.
std::string fixtureText() {
    std::ifstream in(std::string(TOVIK_SOURCE_DIR) + "/tests/fixtures/feedback/full_form.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Each call builds a new object, so comparing pointers can tell one instance from another with
// equal contents. The mid becomes the fid value of the fetch query; posturi is used only when
// submitting.
std::shared_ptr<FeedbackInstancesConfigurationModel> makeInstance(const std::string& datauri = kFormAddress,
                                                                  const std::string& posturi = kAnswerAddress,
                                                                  const std::string& mid = kFormId) {
    auto i = std::make_shared<FeedbackInstancesConfigurationModel>();
    i->projectId = 4711;
    i->mid = mid;
    i->datauri = datauri;
    i->posturi = posturi;
    i->targetingnativeios = true;
    return i;
}

// Completions run on the transport's own queues: the outcome is read once `done` is set.
struct FetchOutcome {
    // Doubles as the ready flag: zero means the other fields must not be read yet. A value above
    // one would reveal a completion that ran twice.
    std::atomic<int> calls{0};
    std::atomic<bool> onMainThread{false};
    std::mutex mutex;
    std::shared_ptr<FeedbackDataModel> form;
    FeedbackAPIManager::FetchCompletion completion() {
        // Captures the outcome by address, so the outcome must stay alive until the request has
        // called back.
        return [this](std::shared_ptr<FeedbackDataModel> f) {
            {
                std::lock_guard lock(mutex);
                form = std::move(f);
            }
            // Checked on the calling thread itself, and before the count goes up, so a waiting
            // test can't read the flag too early. It is only ever raised, never lowered.
            if (platform::DispatchQueue::main()->isCurrent()) onMainThread = true;
            // Must stay the last step. A waiter that sees a nonzero count then also sees the form
            // and the thread flag written before it.
            calls.fetch_add(1);
        };
    }
};

// Works like the fetch outcome, but a single atomic bool holds the whole result, so no mutex is
// needed. Here too the count rises last.
struct SubmitOutcome {
    std::atomic<int> calls{0};
    std::atomic<bool> accepted{false};
    FeedbackAPIManager::SubmitCompletion completion() {
        return [this](bool a) {
            accepted = a;
            calls.fetch_add(1);
        };
    }
};

// Pumps the main run loop instead of sleeping, so work queued for the main thread still runs
// during the wait. After 20 seconds the assertion fails, but it leaves only this helper: the
// calling test carries on with whatever its outcome holds.
void waitUntil(const std::function<bool()>& done) {
    ASSERT_TRUE(platform::RunLoop::main().runUntil(done, 20.0)) << "no completion";
}

class FeedbackTransportTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Built anew for each test, so request and submission counts start from zero. It must
        // exist before the environment, whose callback hands it to the server.
        service_ = std::make_shared<FeedbackService>(fs::path(TOVIK_SOURCE_DIR) / "tests/fixtures/feedback");
        env_ = std::make_unique<DevServerEnvironment>([this](DevServer& server) { server.addService(service_); });
        ASSERT_TRUE(env_->started());
        service_->setForm(kFormId, fixtureText());

        auto& config = SDKConfigManager::sharedInstance();
        // Both values are kept as optionals, so one that was unset before the test is restored as
        // unset and not as an empty string.
        savedSite_ = config.siteId();
        savedToken_ = config.authToken();
        // Both credentials are set because the transport sends nothing without a token; the test
        // for that case clears it again.
        config.setSiteId("site-1");
        config.setAuthToken("token-1");
        // Takes the place of the facade's own tracking and collects events in a list. The lock is
        // needed because the tracker is called from the transport's side while the test thread may
        // be reading.
        FeedbackAPIManager::sharedManager().setEventTracker([this](const std::string& name, const json& properties) {
            std::lock_guard lock(eventsMutex_);
            events_.push_back({{"name", name}, {"properties", properties}});
        });
    }
    // The tracker captures this fixture, and the manager is shared by all tests, so it has to be
    // removed here. The environment goes last, since running requests still need its server.
    void TearDown() override {
        FeedbackAPIManager::sharedManager().setEventTracker(nullptr);
        auto& config = SDKConfigManager::sharedInstance();
        config.setSiteId(savedSite_);
        config.setAuthToken(savedToken_);
        // Every request has ended before the environment goes.
        platform::RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; },
                                           20.0);
        env_.reset();
    }

    // Blocks until the completion has run and then until the client has no active request. The
    // second wait keeps the local outcome alive for the whole request and lets a repeated
    // completion show in the count, which is read only afterwards. Every fetch made through here
    // also checks that the completion stayed off the main thread.
    std::shared_ptr<FeedbackDataModel> fetch(const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance,
                                             int* calls = nullptr) {
        FetchOutcome outcome;
        FeedbackAPIManager::sharedManager().fetchFeedback(instance, outcome.completion());
        waitUntil([&] { return outcome.calls.load() > 0; });
        waitUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; });
        EXPECT_FALSE(outcome.onMainThread.load());
        if (calls) *calls = outcome.calls.load();
        std::lock_guard lock(outcome.mutex);
        return outcome.form;
    }
    // Waits in the same two steps as fetch and insists on exactly one completion. The form id is
    // passed separately from the instance: it ends up as the number in the tracked event, while
    // the instance supplies the address.
    bool submit(const std::string& body, const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance,
                const std::string& formId = "4711") {
        SubmitOutcome outcome;
        FeedbackAPIManager::sharedManager().submitFeedback(body, formId, instance, outcome.completion());
        waitUntil([&] { return outcome.calls.load() > 0; });
        waitUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; });
        EXPECT_EQ(outcome.calls.load(), 1);
        return outcome.accepted.load();
    }
    // Returns a copy taken under the lock, so callers can index it freely while the tracker may
    // still append.
    std::vector<json> events() {
        std::lock_guard lock(eventsMutex_);
        return events_;
    }
    DevServer& server() { return env_->server(); }
    // Pins another certificate for `host` than the one the local services present.
    void pinWrongCertificate(const std::string& host) {
        // The new certificate names the same host but has its own key, so a refusal can come only
        // from the pin and not from a host name mismatch.
        auto other = devserver::ServerCertificate::generate({host});
        ASSERT_TRUE(other);
        const auto der = other->der();
        // Truncating matters because the file already holds the right certificate, and a shorter
        // one would leave old bytes at its end. The temporary stream closes at the end of the
        // statement, so the file is complete before the next request.
        std::ofstream(env_->certificateBundle() / (host + ".der"), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(der.data()), static_cast<std::streamsize>(der.size()));
    }

    std::shared_ptr<FeedbackService> service_;
    std::unique_ptr<DevServerEnvironment> env_;
    std::optional<std::string> savedSite_, savedToken_;
    std::mutex eventsMutex_;
    std::vector<json> events_;
};

TEST_F(FeedbackTransportTest, FetchUnscramblesTheServedForm) {
    // The document's URL-safe Base64 holds both characters that differ from the standard alphabet.
    const auto served = FeedbackPayloadCodec::encodeFormDocument(fixtureText());
    // These two guard the test itself. If the fixture changed so that neither character occurred,
    // a decoder for the standard alphabet would pass unnoticed.
    ASSERT_NE(served.find('-'), std::string::npos);
    ASSERT_NE(served.find('_'), std::string::npos);

    const auto instance = makeInstance();
    auto form = fetch(instance);
    ASSERT_TRUE(form && form->fb);
    EXPECT_EQ(form->fb->feedbackTitle, "Tell us what you think — ÿour view");
    ASSERT_TRUE(form->fb->questions);
    EXPECT_EQ(form->fb->questions->size(), 8u);
    ASSERT_TRUE(form->meta && form->meta->ext_info);
    EXPECT_EQ(form->meta->ext_info->submit, "Send");
    // Compares pointers: the manager remembers the very object that was passed to the fetch.
    EXPECT_EQ(FeedbackAPIManager::sharedManager().currentInstance(), instance);

    const auto seen = server().requestsForPath(FeedbackService::kFormPath);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "GET");
    // The mid fb-4711 arrives as fid, followed by the fixed type, although the configured address
    // has no query.
    EXPECT_EQ(seen[0].query, "fid=fb-4711&type=fb");
    EXPECT_EQ(seen[0].header("Content-Type"), "application/octet-stream;charset=utf-8");
    // The connection goes to loopback, yet the request still names the public host.
    EXPECT_EQ(seen[0].header("Host"), "feedback.tovik.com");
}

// The id holds a space, an ampersand and an equals sign. Unescaped, the service would read fid as
// "fb 4711" and take type=x for a parameter of its own, and so find no such form. Getting the odd
// title back proves that the id arrived whole.
TEST_F(FeedbackTransportTest, FormIdTravelsAsOneQueryValue) {
    service_->setForm("fb 4711&type=x", R"({"fb": {"feedbackTitle": "the odd one"}})");
    auto form = fetch(makeInstance(kFormAddress, kAnswerAddress, "fb 4711&type=x"));
    ASSERT_TRUE(form && form->fb);
    EXPECT_EQ(form->fb->feedbackTitle, "the odd one");
}

TEST_F(FeedbackTransportTest, AnswersThatAreNoFormCompleteOnceWithNone) {
    // Each row breaks the answer at a different stage: length, decoding, document type, status or
    // mapping. The first row is the boundary of the length rule: a body of exactly kRotationCount
    // characters is still too short, so a usable one must be longer. The last row nests 300 arrays
    // to exceed the accepted depth.
    const struct {
        const char* what;
        std::function<void(FeedbackService&)> setUp;
    } cases[] = {
        {"200 exactly as long as the rotation count",
         [](FeedbackService& s) { s.setFormRawBody(std::string(FeedbackPayloadCodec::kRotationCount, 'A')); }},
        {"200 that is not scrambled Base64", [](FeedbackService& s) { s.setFormRawBody("{\"fb\": {}}"); }},
        {"200 whose document is a JSON array",
         [](FeedbackService& s) { s.setFormRawBody(FeedbackPayloadCodec::encodeFormDocument("[{\"fb\": {}}]")); }},
        {"404 for an unknown form", [](FeedbackService& s) { s.removeForm(kFormId); }},
        {"500", [](FeedbackService& s) { s.setFormStatus(500); }},
        // Mapping failures are not logged on this road.
        {"200 whose form holds a value that cannot be converted",
         [](FeedbackService& s) { s.setForm(kFormId, R"({"fb": {"formConfig": {"backgroundColor": false}}})"); }},
        {"200 whose form is nested too deeply",
         [](FeedbackService& s) { s.setForm(kFormId, R"({"fb": {"questions": )" + std::string(300, '[') +
                                                         std::string(300, ']') + "}}"); }},
    };
    // One capture spans all rows, so the check after the loop covers every case at once.
    LogCapture log;
    for (const auto& c : cases) {
        // The service is shared by the rows, so its form, raw body and status are put back before
        // each one. Otherwise a raw body set by an early row would still be in place when the 404
        // row runs.
        service_->setForm(kFormId, fixtureText());
        service_->setFormRawBody(std::nullopt);
        service_->setFormStatus(0);
        c.setUp(*service_);
        int calls = 0;
        EXPECT_FALSE(fetch(makeInstance(), &calls)) << c.what;
        EXPECT_EQ(calls, 1) << c.what;
    }
    // Seven rows must mean seven requests: a failed answer is not retried, and no row is refused
    // before it is sent.
    EXPECT_EQ(service_->formRequestCount(), std::size(cases));
    EXPECT_EQ(log.count("Error generating config model"), 0u);
}

TEST_F(FeedbackTransportTest, AcceptedSubmissionIsRecordedAndTracked) {
    // The text is picked for its encoding: it has to produce both a plus and a slash, which the
    // two assertions below confirm before anything is sent.
    const std::string answers =
        R"({"mid":"fb-4711","siteKey":"site-key-1","version":12,"responses":[{"questionId":"q-text",)"
        R"("answerText":"ÿes ??? >>> ~~~ ok","required":false}]})";
    const auto sent = FeedbackPayloadCodec::encodeSubmission(answers);
    ASSERT_NE(sent.find('+'), std::string::npos);  // the standard alphabet's own characters
    ASSERT_NE(sent.find('/'), std::string::npos);

    EXPECT_TRUE(submit(answers, makeInstance(), "4711"));

    const auto received = service_->acceptedSubmissions();
    ASSERT_EQ(received.size(), 1u);
    // Compares the encoded body as it travelled, while the next check compares the text the
    // service decoded from it. Together they tie the client's encoding to the service's reading of
    // it.
    EXPECT_EQ(received[0].body, sent);
    EXPECT_EQ(received[0].answerText, answers);
    // The header announces JSON even though the body is the encoded text, and the length counts
    // the encoded characters, not those of the answers.
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].header("Content-Length"), std::to_string(sent.size()));

    const auto tracked = events();
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0]["name"], "Feedback Submitted");
    // Exact equality, so an additional property would fail too. The form id string "4711" has
    // become a number, and respid is the id the service gave in its answer, which shows that the
    // answer was unscrambled.
    EXPECT_EQ(tracked[0]["properties"], json({{"formid", 4711},
                                              {"name", "Feedback Submitted"},
                                              {"et", "submitted"},
                                              {"respid", received[0].respondentId}}));
}

// The second fetch makes its own instance the current one, so a submission that took its address
// from there would reach feedback.tovik.com. Both hosts lead to the same local server, and only
// the Host header shows which address was used.
TEST_F(FeedbackTransportTest, SubmissionsGoToTheAnsweredInstanceNotTheLatestFetch) {
    const auto answered = makeInstance(kFormAddress, "https://portal.tovik.com/submit-feedback");
    ASSERT_TRUE(fetch(answered));
    ASSERT_TRUE(fetch(makeInstance()));  // another form opened meanwhile
    EXPECT_TRUE(submit(R"({"mid":"fb-4711"})", answered));
    const auto seen = server().requestsForPath(FeedbackService::kSubmitPath);
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Host"), "portal.tovik.com");
}

TEST_F(FeedbackTransportTest, RefusedOrShortAnswersAreNo) {
    // The last row is a 200 that still counts as a refusal, because its body is no longer than the
    // rotation count. Unlike the two error statuses, it leaves no log line.
    const struct {
        const char* what;
        int status;
        std::optional<std::string> body;
        bool logged;
    } cases[] = {
        {"500", 500, "the service is down", true},
        {"403", 403, std::nullopt, true},
        {"200 as long as the rotation count", 200, std::string(FeedbackPayloadCodec::kRotationCount, '1'), false},
    };
    for (const auto& c : cases) {
        service_->setSubmitStatus(c.status);
        service_->setSubmitAnswerBody(c.body);
        // Created inside the loop so that each row counts only its own lines.
        LogCapture log;
        EXPECT_FALSE(submit(R"({"mid":"fb-4711"})", makeInstance())) << c.what;
        if (c.logged) {
            const auto lines = log.linesContaining("Error submitting Feedback : ");
            ASSERT_EQ(lines.size(), 1u) << c.what;
            EXPECT_EQ(lines[0].level, spdlog::level::err);
            // Only a row that sets its own body knows what text to look for; for the 403 row, one
            // line at error level is enough.
            if (c.body) {
                EXPECT_NE(lines[0].text.find(*c.body), std::string::npos) << lines[0].text;
            }
        } else {
            EXPECT_EQ(log.count("Error submitting Feedback"), 0u) << c.what;
        }
    }
    EXPECT_TRUE(events().empty());
    // This list includes refused submissions, so all three rows appear in it, although none of
    // them led to an event.
    EXPECT_EQ(service_->submissions().size(), 3u);
}

TEST_F(FeedbackTransportTest, AcceptedAnswerWithoutRespondentIdIsTrackedWithoutIt) {
    // A valid answer that lacks the respondent id still counts as accepted. The event then omits
    // respid entirely instead of carrying a null, and the form id "-1" keeps its sign as a number.
    service_->setSubmitAnswerBody(R"({"status": "stored"})");
    EXPECT_TRUE(submit(R"({"mid":"fb-4711"})", makeInstance(), "-1"));
    const auto tracked = events();
    ASSERT_EQ(tracked.size(), 1u);
    EXPECT_EQ(tracked[0]["properties"], json({{"formid", -1}, {"name", "Feedback Submitted"}, {"et", "submitted"}}));
}

TEST_F(FeedbackTransportTest, WithoutATrackerTheEventTakesTheFacadesTrack) {
    // The road of every library event: the facade's track, a custom event through the event door into
    // the current session.
    FeedbackAPIManager::sharedManager().setEventTracker(nullptr);
    auto& sessions = SessionManager::sharedManager();
    // Session state is shared by the whole process, so it is cleared before this test installs its
    // own environment.
    sessions.resetForRelaunch();
    SessionManager::Environment environment;
    auto configuration = ConfigurationModel::initWithDictionary(testsupport::validConfigurationDocument());
    ASSERT_TRUE(configuration);
    configuration->setSampling();
    // The lambda holds its own shared pointer, so the configuration lives as long as the
    // environment that asks for it.
    environment.currentConfiguration = [configuration] { return configuration; };
    sessions.setEnvironment(environment);
    sessions.startOrResumeSessionForceNewSession(true);
    auto session = sessions.currentSession();
    ASSERT_TRUE(session);

    EXPECT_TRUE(submit(R"({"mid":"fb-4711"})", makeInstance(), "4711"));
    std::shared_ptr<CustomEvent> event;
    // The set mixes event types, so the cast skips whatever is not a custom event. The pointer
    // kept here outlives the reset that follows.
    for (const auto& candidate : session->eventMessage()->eventsSet()) {
        auto custom = std::dynamic_pointer_cast<CustomEvent>(candidate);
        if (custom && custom->key() == "Feedback Submitted") event = custom;
    }
    // Reset before the assertions, because a failing one returns at once and would leave this
    // session behind for later tests.
    sessions.resetForRelaunch();
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->value());
    EXPECT_EQ((*event->value())["et"], "submitted");
    EXPECT_EQ((*event->value())["formid"], 4711);
    EXPECT_EQ((*event->value())["respid"], service_->acceptedSubmissions().at(0).respondentId);
}

TEST_F(FeedbackTransportTest, AServerWithoutThePinnedLeafGetsNoRequest) {
    // Has to come before the first request. The server still presents its right certificate; only
    // the pin on the client's side has changed.
    pinWrongCertificate("feedback.tovik.com");
    LogCapture log;
    EXPECT_FALSE(fetch(makeInstance()));
    EXPECT_FALSE(submit(R"({"mid":"fb-4711"})", makeInstance()));
    // One line for the fetch and one for the submission. The empty request lists below show that
    // the connection was given up before any request was sent.
    EXPECT_EQ(log.count("error: "), 2u);
    EXPECT_TRUE(server().requestsForPath(FeedbackService::kFormPath).empty());
    EXPECT_TRUE(server().requestsForPath(FeedbackService::kSubmitPath).empty());
    EXPECT_TRUE(service_->submissions().empty());
    EXPECT_TRUE(events().empty());
}

TEST_F(FeedbackTransportTest, ARequestIsNeverAcceptedThroughAnotherHostsPin) {
    // Both requests run at the same time; only the one whose own host is pinned correctly passes.
    pinWrongCertificate("feedback.tovik.com");
    // Each request has its own outcome, so a result delivered to the wrong one would be noticed.
    // The two overlap because both are started before the wait.
    FetchOutcome wrongHost, rightHost;
    auto& manager = FeedbackAPIManager::sharedManager();
    manager.fetchFeedback(makeInstance("https://portal.tovik.com/feedback/form"), rightHost.completion());
    manager.fetchFeedback(makeInstance(), wrongHost.completion());
    waitUntil([&] { return wrongHost.calls.load() > 0 && rightHost.calls.load() > 0; });
    // Takes both locks in one step, which rules out a deadlock over their order.
    std::scoped_lock lock(wrongHost.mutex, rightHost.mutex);
    EXPECT_FALSE(wrongHost.form);
    EXPECT_TRUE(rightHost.form);
    const auto seen = server().requestsForPath(FeedbackService::kFormPath);
    // Only portal.tovik.com keeps its right pin, so exactly one request may arrive. If the two
    // shared their pins, there would be two or none.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].header("Host"), "portal.tovik.com");
}

TEST_F(FeedbackTransportTest, WithoutATokenNothingIsSent) {
    // TearDown puts the saved token back, so nothing has to be undone here.
    SDKConfigManager::sharedInstance().setAuthToken(std::nullopt);
    // Plain integers are enough because both completions run inside the calls themselves. For the
    // same reason the counts can be checked below without any wait.
    int fetched = 0, submitted = 0;
    FeedbackAPIManager::sharedManager().fetchFeedback(makeInstance(), [&](std::shared_ptr<FeedbackDataModel> form) {
        EXPECT_FALSE(form);
        ++fetched;
    });
    FeedbackAPIManager::sharedManager().submitFeedback("{}", "4711", makeInstance(), [&](bool accepted) {
        EXPECT_FALSE(accepted);
        ++submitted;
    });
    EXPECT_EQ(fetched, 1);  // at once, on this thread
    EXPECT_EQ(submitted, 1);
    EXPECT_EQ(platform::HttpClient::shared().activeRequestCount(), 0u);
    EXPECT_EQ(server().requestCount(), 0u);
}

TEST_F(FeedbackTransportTest, ConcurrentFetchesOfOneAddressBothSucceed) {
    constexpr int kFetches = 4;
    // Four separate outcomes, so each completion can be matched to its own fetch.
    FetchOutcome outcomes[kFetches];
    for (auto& o : outcomes) FeedbackAPIManager::sharedManager().fetchFeedback(makeInstance(), o.completion());
    // Waits for the slowest one: a single outcome still at zero keeps the loop running.
    waitUntil([&] {
        for (auto& o : outcomes)
            if (o.calls.load() == 0) return false;
        return true;
    });
    for (auto& o : outcomes) {
        EXPECT_EQ(o.calls.load(), 1);
        std::lock_guard lock(o.mutex);
        ASSERT_TRUE(o.form && o.form->fb);
        EXPECT_EQ(o.form->fb->feedbackId, "fb-4711");
    }
    // As many requests as fetches: equal addresses are neither merged into one request nor
    // answered from an earlier result.
    EXPECT_EQ(server().requestsForPath(FeedbackService::kFormPath).size(), static_cast<std::size_t>(kFetches));
}

TEST_F(FeedbackTransportTest, FormsAreServedFromFilesUnderSafeNamesOnly) {
    // The service's forms folder is the fixtures folder: "full_form" is its file.
    auto form = fetch(makeInstance(kFormAddress, kAnswerAddress, "full_form"));
    ASSERT_TRUE(form && form->fb);
    // The id in the document differs from the name it was requested under, so the form's own
    // content decides this field.
    EXPECT_EQ(form->fb->feedbackId, "fb-4711");
    // The first id leads out of the forms folder and straight back to the fixture served above, so
    // it is refused for its shape and not because the file is missing. The others try a bare
    // parent folder, one behind a valid name, and an absolute path.
    for (const char* id : {"../feedback/full_form", "..", "full_form.json/..", "/etc/passwd"}) {
        EXPECT_FALSE(FeedbackService::isSafeFormId(id)) << id;
        EXPECT_FALSE(fetch(makeInstance(kFormAddress, kAnswerAddress, id))) << id;
    }
}

}  // namespace
}  // namespace tovik
