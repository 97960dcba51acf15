// Certificate pinning and the HTTP client against the local services over real HTTPS on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <random>

#include "core/CertificatePinningHelper.h"
#include "devserver/ConfigService.h"
#include "devserver/DevServer.h"
#include "devserver/ServerCertificate.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/HTTPSessionManager.h"
#include "platform/net/HttpClient.h"
#include "platform/net/NetworkSettings.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using namespace platform;
using devserver::DevServer;
using testsupport::DevServerEnvironment;

struct Outcome {
    std::atomic<bool> done{false};  // completions may run on another queue
    HttpResponse response;
    nlohmann::json object;
    std::optional<NetError> error;

    Outcome() = default;
    // Written by hand because an atomic cannot be copied, yet get returns its outcome by value. A
    // copy is meant to be taken once the request has finished.
    Outcome(const Outcome& o) : done(o.done.load()), response(o.response), object(o.object), error(o.error) {}
};

// Pumps the main run loop until the request completes.
void waitFor(const Outcome& outcome) {
    // Looks only at the flag and leaves the other fields alone, since they may still be being
    // written until it is set.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return outcome.done.load(); }, 20.0)) << "no completion";
}

// Holds the outcome by reference, so the caller must keep it alive until the completion has run.
HTTPSessionManager::Completion recordInto(Outcome& outcome) {
    return [&outcome](const HttpResponse& r, const nlohmann::json& o, const std::optional<NetError>& e) {
        outcome.response = r;
        outcome.object = o;
        outcome.error = e;
        // Stays last: once a waiter sees the flag, the response, object and error are all in
        // place.
        outcome.done = true;
    };
}

// Turns the asynchronous call into a blocking one by pumping the main run loop. Errors are handed
// back in the outcome and not asserted here, since many tests expect one.
Outcome get(const std::shared_ptr<HTTPSessionManager>& manager, const std::string& url) {
    Outcome outcome;
    manager->GET(url, {}, recordInto(outcome));
    waitFor(outcome);
    return outcome;
}

// Test-only upload route: keeps what the multipart request carried.
class UploadProbe : public devserver::DevService {
public:
    std::string name() const override { return "upload-probe"; }
    // The handler runs on a server thread, so it takes the mutex that the test also takes before
    // reading the fields. It captures the probe, which therefore has to outlive the routes.
    void registerRoutes(DevServer&, httplib::Server& http) override {
        http.Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(mutex);
            // A request without a part named data leaves the file empty, and the size check in the
            // test would then fail.
            if (req.has_file("data")) file = req.get_file_value("data");
            sessionId = req.get_param_value("session_id");
            identity = req.get_header_value("x-authorized-identity");
            contentType = req.get_header_value("Content-Type");
            // The session manager parses answers as JSON, so an empty object lets the upload end
            // without an error.
            res.set_content("{}", "application/json");
        });
    }
    std::mutex mutex;
    httplib::MultipartFormData file;
    std::string sessionId, identity, contentType;
};

class PinningTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture keeps its own pointer as well as giving one to the server, so the test can
        // read what the upload carried.
        probe_ = std::make_shared<UploadProbe>();
        env_ = std::make_unique<DevServerEnvironment>([this](DevServer& server) {
            server.addService(probe_);
            server.config().setConfigDocument(R"({"appid": "site-1"})");
        });
        ASSERT_TRUE(env_->started());
    }
    DevServer& server() { return env_->server(); }

    std::shared_ptr<UploadProbe> probe_;
    std::unique_ptr<DevServerEnvironment> env_;
};

TEST_F(PinningTest, PinnedToTheServiceCertificateTheRequestSucceeds) {
    auto manager = HTTPSessionManager::manager();
    // The value comes first and the header name second.
    manager->setValueForHTTPHeaderField("secret-token", "x-authorized-token");
    ASSERT_TRUE(CertificatePinningHelper::addSecurityPolicy(manager, "https://config.tovik.com/"));

    // The space in the version is deliberate: the client has to escape it as %20 while leaving the
    // separators of the query alone, as the recorded query shows.
    auto outcome = get(manager, "https://config.tovik.com/appconfig?lib=ios&apv=1.0 beta&bt=debug");
    ASSERT_FALSE(outcome.error) << outcome.error->description;
    EXPECT_EQ(outcome.response.statusCode, 200);
    EXPECT_EQ(outcome.object, nlohmann::json::parse(R"({"appid": "site-1"})"));

    auto seen = server().requestsForPath("/appconfig");
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].query, "lib=ios&apv=1.0%20beta&bt=debug");
    EXPECT_EQ(seen[0].header("Host"), "config.tovik.com");  // the real name, not the loopback address
    EXPECT_EQ(seen[0].header("x-authorized-token"), "secret-token");
}

TEST_F(PinningTest, RefusedServersNeverReceiveARequestByte) {
    // Generated for the same host names, so the two certificates differ in their bytes but not in
    // the names they cover.
    auto other = devserver::ServerCertificate::generate(server().hosts());
    ASSERT_TRUE(other);
    // The second row fixes what an empty set means: certificate pinning without a certificate
    // refuses every server instead of accepting any.
    struct Case {
        const char* what;
        std::set<CertificateData> pinned;
    } cases[] = {
        {"pinned to another certificate of the same hosts", {other->der()}},
        {"pinning policy without a certificate", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto manager = HTTPSessionManager::manager();
        auto policy = SecurityPolicy::policyWithPinningMode(SSLPinningMode::Certificate);
        policy->setPinnedCertificates(c.pinned);
        manager->setSecurityPolicy(policy);
        auto outcome = get(manager, "https://config.tovik.com/appconfig?lib=ios");
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, kURLErrorDomain);
        EXPECT_EQ(outcome.error->code, URLErrorServerCertificateUntrusted);
        // Zero means that no HTTP answer exists at all, unlike a refusal sent by the server with a
        // status.
        EXPECT_EQ(outcome.response.statusCode, 0);
    }
    // Counted over both rows: the handshake ended before either request was written.
    EXPECT_EQ(server().requestCount(), 0u);

    // The same server is trusted by the system: the refusals above came from the pins.
    auto outcome = get(HTTPSessionManager::manager(), "https://config.tovik.com/appconfig?lib=ios");
    EXPECT_FALSE(outcome.error);
    EXPECT_EQ(server().requestCount(), 1u);
}

TEST_F(PinningTest, AHostNotEndingInComNeverMatchesACertificate) {
    // A second service for a ".net" host writes "<host>.der" into the same certificate bundle, and
    // the system trusts it; still its base address names no certificate file.
    devserver::DevServerOptions options;
    options.hosts = {"local.tovik.net"};
    options.certBundleDir = env_->certificateBundle();
    // The second server gets an anchor file of its own, so the one belonging to the first server
    // is not overwritten.
    options.trustAnchorFile = env_->root() / "net-anchor.pem";
    DevServer net(options);
    ASSERT_TRUE(net.start());
    ASSERT_TRUE(fs::exists(env_->certificateBundle() / "local.tovik.net.der"));
    {
        // The inner block closes the stream, so both certificates are on disk before the settings
        // point to the file.
        std::ofstream anchors(env_->root() / "both-anchors.pem");
        // The setting names a single file, so that file must hold both anchors; with only the new
        // one, the first server would lose its trust.
        anchors << server().certificate()->certificatePem() << net.certificate()->certificatePem();
    }
    NetworkSettings::shared().setExtraTrustAnchorFile(env_->root() / "both-anchors.pem");
    // Sends the public name and port to wherever the second server happens to listen.
    NetworkSettings::shared().setHostOverride("local.tovik.net:443", net.overrideTarget());

    // No value is returned although the assertion above found the file, so the lookup fails on the
    // host name and not on a missing certificate.
    EXPECT_EQ(CertificatePinningHelper::certificateDataForUrl("https://local.tovik.net/"), std::nullopt);
    auto pinned = HTTPSessionManager::manager();
    // A false result does not leave the manager open: the request below is refused without
    // reaching the server, so the manager must not be taken for an unpinned one.
    EXPECT_FALSE(CertificatePinningHelper::addSecurityPolicy(pinned, "https://local.tovik.net/"));
    auto refused = get(pinned, "https://local.tovik.net/appconfig");
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, URLErrorServerCertificateUntrusted);
    EXPECT_EQ(net.requestCount(), 0u);

    // The same address works without pinning, which rules out the trust anchor and the override as
    // causes of the refusal.
    auto trusted = get(HTTPSessionManager::manager(), "https://local.tovik.net/appconfig");
    EXPECT_FALSE(trusted.error);
    EXPECT_EQ(net.requestCount(), 1u);
    // The settings are shared by the whole process, so the override must not outlast the server it
    // points to.
    NetworkSettings::shared().removeHostOverride("local.tovik.net:443");
}

// For requests sent straight through the client, which delivers no parsed object. The copy
// constructor is needed for the same reason as above.
struct RawOutcome {
    std::atomic<bool> done{false};
    HttpResponse response;
    std::optional<NetError> error;

    RawOutcome() = default;
    RawOutcome(const RawOutcome& o) : done(o.done.load()), response(o.response), error(o.error) {}
};

// Goes past the session manager, so no security policy takes part and the given hook alone answers
// the trust question.
RawOutcome sendWithHook(const std::string& url, ServerTrustEvaluator hook) {
    HttpRequest request;
    request.url = url;
    request.serverTrustEvaluator = std::move(hook);
    RawOutcome outcome;
    HttpClient::shared().send(request, [&](const HttpResponse& r, const std::optional<NetError>& e) {
        outcome.response = r;
        outcome.error = e;
        outcome.done = true;
    });
    // An expectation and not an assertion, because the asserting form returns without a value and
    // cannot be used in a function that returns one.
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return outcome.done.load(); }, 20.0));
    return outcome;
}

TEST_F(PinningTest, TheTrustHookSeesHostLeafAndSystemVerdict) {
    std::mutex mutex;
    std::vector<ServerTrustChallenge> seen;
    // Builds a hook with a fixed answer. The answer is copied into the inner lambda because the
    // parameter is gone once this one returns; the list and its mutex outlive both requests and
    // are held by reference.
    auto hook = [&](bool answer) {
        return [&, answer](const ServerTrustChallenge& c) {
            std::lock_guard lock(mutex);
            seen.push_back(c);
            return answer;
        };
    };

    auto accepted = sendWithHook("https://collect.tovik.com/appconfig", hook(true));
    EXPECT_FALSE(accepted.error);
    EXPECT_EQ(accepted.response.statusCode, 200);
    // Exactly one challenge for one connection. It reports the public host and port 443, not the
    // loopback target behind the override.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].host, "collect.tovik.com");
    EXPECT_EQ(seen[0].port, 443);
    EXPECT_EQ(seen[0].leafCertificate, server().certificateDer());
    EXPECT_TRUE(seen[0].systemTrusted);
    ASSERT_FALSE(seen[0].certificateChain.empty());
    // The chain starts with the leaf, so the leaf appears both on its own and as the first
    // element.
    EXPECT_EQ(seen[0].certificateChain.front(), server().certificateDer());

    // Without the extra trust anchor the system refuses the chain; the hook is told so.
    NetworkSettings::shared().setExtraTrustAnchorFile(std::nullopt);
    auto refused = sendWithHook("https://collect.tovik.com/appconfig", hook(false));
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, URLErrorServerCertificateUntrusted);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_FALSE(seen[1].systemTrusted);
    EXPECT_FALSE(seen[1].systemVerdictDescription.empty());
    EXPECT_EQ(seen[1].leafCertificate, server().certificateDer());
    // Still one: the refused connection added a challenge but no request.
    EXPECT_EQ(server().requestCount(), 1u);
}

TEST_F(PinningTest, HostNameVerificationStaysOnEvenWhenTheHookAccepts) {
    // "other.tovik.com" is not in the certificate: the host check fails whatever the hook says.
    NetworkSettings::shared().setHostOverride("other.tovik.com:443", server().overrideTarget());
    // Starts as true so that the check below also proves that the hook ran: had it never been
    // called, the value would not have changed.
    bool systemTrusted = true;
    auto outcome = sendWithHook("https://other.tovik.com/appconfig", [&](const ServerTrustChallenge& c) {
        systemTrusted = c.systemTrusted;
        return true;
    });
    // Removed before the assertions, since a failing one would return early and leave the override
    // in place.
    NetworkSettings::shared().removeHostOverride("other.tovik.com:443");
    ASSERT_TRUE(outcome.error);
    EXPECT_FALSE(systemTrusted);
    EXPECT_EQ(server().requestCount(), 0u);
}

TEST_F(PinningTest, PinnedAndHookedRequestsNeverGoOutInTheClear) {
    httplib::Server plain;
    std::atomic<int> received{0};
    plain.Get("/appconfig", [&](const httplib::Request&, httplib::Response& res) {
        ++received;
        res.set_content("{}", "application/json");
    });
    // Binding comes before the thread starts, so the port is known and can go into the override. A
    // failed bind gives no positive port and stops the test here.
    const int port = plain.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread listener([&] { plain.listen_after_bind(); });
    NetworkSettings::shared().setHostOverride("config.tovik.com:80", "127.0.0.1:" + std::to_string(port));

    // Three requests to the same plain address: one with pins, one with a hook that accepts
    // everything, and one with neither. Only the last may be sent, since without TLS there is no
    // certificate to check.
    auto pinned = HTTPSessionManager::manager();
    ASSERT_TRUE(CertificatePinningHelper::addSecurityPolicy(pinned, "https://config.tovik.com/"));
    auto refused = get(pinned, "http://config.tovik.com/appconfig");
    auto hooked = sendWithHook("http://config.tovik.com/appconfig", [](const ServerTrustChallenge&) { return true; });
    auto unpinned = get(HTTPSessionManager::manager(), "http://config.tovik.com/appconfig");

    NetworkSettings::shared().removeHostOverride("config.tovik.com:80");
    // The listener has to be stopped and joined before the results are asserted: an assertion that
    // returned early would destroy a running thread object, which ends the whole program.
    plain.stop();
    listener.join();
    ASSERT_TRUE(refused.error);
    EXPECT_EQ(refused.error->code, URLErrorSecureConnectionFailed);
    ASSERT_TRUE(hooked.error);
    EXPECT_EQ(hooked.error->code, URLErrorSecureConnectionFailed);
    EXPECT_FALSE(unpinned.error);  // the listener works: only the unpinned request reached it
    EXPECT_EQ(received.load(), 1);
}

TEST_F(PinningTest, MultipartUploadStreamsTheFile) {
    const fs::path file = env_->root() / "1700000000000_1700000005000.mp4";
    // 307,200 bytes, filled from a generator with a fixed seed, so every run sends the same
    // content and any lost or reordered block shows up.
    std::string bytes(300 * 1024, '\0');
    std::mt19937 random(7);
    for (auto& b : bytes) b = static_cast<char>(random());
    std::ofstream(file, std::ios::binary) << bytes;

    auto form = std::make_shared<MultipartFormData>();
    ASSERT_TRUE(form->appendPartWithFileURL(file, "data", "1700000000000_1700000005000.mp4", "video/mp4"));
    // A missing file is reported when the part is added, before any request exists.
    EXPECT_FALSE(MultipartFormData().appendPartWithFileURL(env_->root() / "missing.mp4", "data", "x", "video/mp4"));

    auto manager = HTTPSessionManager::manager();
    ASSERT_TRUE(CertificatePinningHelper::addSecurityPolicy(manager, "https://replay.tovik.com/"));
    auto queue = DispatchQueue::serial("test.upload.completion");
    manager->setCompletionQueue(queue);
    Outcome outcome;
    std::atomic<bool> onQueue{false};
    // The session id contains a space and an ampersand, so it arrives intact only if it is encoded
    // correctly on the way.
    manager->POSTMultipart("https://replay.tovik.com/upload", {{"session_id", "s 1&2"}},
                           {{"x-authorized-identity", "site-1"}},
                           form, [&](const HttpResponse& r, const nlohmann::json& o, const std::optional<NetError>& e) {
                               // Has to come before the recording: that sets the done flag, after
                               // which the test may read this value at any moment.
                               onQueue = queue->isCurrent();
                               recordInto(outcome)(r, o, e);
                           });
    waitFor(outcome);
    ASSERT_FALSE(outcome.error) << outcome.error->description;
    EXPECT_TRUE(onQueue.load());

    // The fields were written on a server thread, so the lock is held for all the comparisons.
    std::lock_guard lock(probe_->mutex);
    EXPECT_EQ(probe_->file.content.size(), bytes.size());
    // Compared as a plain condition so that a mismatch does not print the whole content; the size
    // check before it gives the useful hint.
    EXPECT_TRUE(probe_->file.content == bytes);
    EXPECT_EQ(probe_->file.filename, "1700000000000_1700000005000.mp4");
    EXPECT_EQ(probe_->file.content_type, "video/mp4");
    EXPECT_EQ(probe_->sessionId, "s 1&2");
    EXPECT_EQ(probe_->identity, "site-1");
    // A search result of 0 means that the header begins with this text; the boundary after it is
    // not fixed.
    EXPECT_EQ(probe_->contentType.rfind("multipart/form-data; boundary=", 0), 0u) << probe_->contentType;
}

TEST_F(PinningTest, ServiceFaultsReachTheCallerAsErrors) {
    struct Case {
        const char* what;
        devserver::Fault fault;
        const char* domain;
        long code;
        long status;
    } cases[] = {
        {"answered status", {503, 0, false}, kResponseSerializationErrorDomain, URLErrorBadServerResponse, 503},
        {"dropped connection", {std::nullopt, 0, true}, kURLErrorDomain, URLErrorNetworkConnectionLost, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The fault is set on /userfilter but affects the request to /userfilter/config, so it
        // covers the paths below it.
        server().setFault("/userfilter", c.fault);
        auto outcome = get(HTTPSessionManager::manager(), "https://config.tovik.com/userfilter/config?userid=u");
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->domain, c.domain);
        EXPECT_EQ(outcome.error->code, c.code);
        EXPECT_EQ(outcome.error->statusCode, c.status);
    }
    server().clearFaults();
    auto outcome = get(HTTPSessionManager::manager(), "https://config.tovik.com/userfilter/config?userid=u");
    EXPECT_FALSE(outcome.error);
    // Two faulty requests and one good one: the server records requests even when it answers them
    // with a fault.
    EXPECT_EQ(server().requestsForPath("/userfilter/config").size(), 3u);
}

TEST_F(PinningTest, ACancelledRequestCompletesOnceWithCancelled) {
    // The delay of 30 seconds is longer than the 20 seconds the wait allows, so a completion in
    // time can only come from the cancellation.
    server().setFault("/appconfig", {std::nullopt, 30.0, false});  // the answer would come far too late
    int calls = 0;
    Outcome outcome;
    auto task = HTTPSessionManager::manager()->GET(
        "https://config.tovik.com/appconfig", {},
        [&](const HttpResponse& r, const nlohmann::json& o, const std::optional<NetError>& e) {
            ++calls;
            recordInto(outcome)(r, o, e);
        });
    // Waits until the server has the request, so that the cancellation hits one that is truly
    // under way and not one still waiting to be sent.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return server().requestCount() == 1; }, 20.0));
    task->cancel();
    waitFor(outcome);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code, URLErrorCancelled);
    // Runs whatever is still queued on the main loop; a second completion would be counted here.
    RunLoop::main().drain();
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(task->isFinished());
    EXPECT_EQ(HttpClient::shared().activeRequestCount(), 0u);
}

TEST_F(PinningTest, RequestsAreRecordedToFileWithoutCredentialsAndCounted) {
    auto manager = HTTPSessionManager::manager();
    // Needed for the redaction check: without a token in the request, its absence from the file
    // would prove nothing.
    manager->setValueForHTTPHeaderField("secret-token", "x-authorized-token");
    get(manager, "https://config.tovik.com/appconfig?lib=ios");
    // Asks the server for its own counters, using a second manager that has no token. The first
    // request must have finished by then, which get ensures.
    auto status = get(HTTPSessionManager::manager(), "https://config.tovik.com/status");
    ASSERT_FALSE(status.error);
    EXPECT_EQ(status.object["byPath"]["/appconfig"], 1);
    EXPECT_EQ(status.object["services"]["config"]["configRequests"], 1);

    std::ifstream in(env_->recordFolder() / "requests.jsonl");
    std::string line;
    // One JSON object per line in order of arrival, so the first line belongs to the appconfig
    // request and not to the status request.
    ASSERT_TRUE(std::getline(in, line));
    auto first = nlohmann::json::parse(line);
    EXPECT_EQ(first["method"], "GET");
    EXPECT_EQ(first["path"], "/appconfig");
    EXPECT_EQ(first["query"], "lib=ios");
    // The header's name stays in the record and only its value is replaced, so it can still be
    // seen that a token was sent.
    EXPECT_EQ(first["headers"]["x-authorized-token"], "<redacted>");
    // Searches the raw line and not one field, so the token would also be found if it had slipped
    // into another part of the record.
    EXPECT_EQ(line.find("secret-token"), std::string::npos);
}

}  // namespace
}  // namespace tovik
