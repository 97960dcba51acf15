// The uploader as the library wires it: credentials from initialize, the configuration fetched from the
// local configuration service, the session manager's current session fed through the event door, and
// the upload timer started by the session start.
#include <gtest/gtest.h>

#include "TovikSDK/Tovik.h"
#include "core/EventManager.h"
#include "core/JWTSigner.h"
#include "core/SDKConfigManager.h"
#include "core/SessionManager.h"
#include "core/SessionUploader.h"
#include "core/events/CustomEvent.h"
#include "core/upload/UploadTestSupport.h"
#include "devserver/ConfigService.h"
#include "devserver/EventCollectionService.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/net/Reachability.h"
#include "platform/ui/Application.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

using devserver::EventCollectionService;
using uploadtest::waitFor;

TEST(EventUploadWiringTest, EventsThroughTheDoorReachTheServiceSignedWithTheAccessToken) {
    // Installed before anything below reads the time, so the session, the event times and the
    // upload timer share one clock that the test moves.
    auto clock = std::make_shared<platform::ManualClock>();
    platform::Clock::install(clock);
    auto service = std::make_shared<EventCollectionService>(uploadtest::kAccessToken);
    auto document = uploadtest::configurationDocument(uploadtest::kCollectAddress, 10);
    document["appid"] = uploadtest::kSiteId;
    // `service` and `document` are declared before `env` because the lambda captures them by
    // reference, and locals are destroyed in reverse order: the server goes away first.
    testsupport::DevServerEnvironment env([&](devserver::DevServer& server) {
        server.addService(service);
        server.config().setConfigDocument(document.dump());
    });
    ASSERT_TRUE(env.started());
    platform::Reachability::shared().reset();
    platform::Reachability::shared().startMonitoring();
    platform::Application::shared().resetForTesting();
    // The uploader is one shared instance for the whole process, so state left by an earlier test
    // is dropped before initialize runs.
    SessionUploader::sharedUploader().resetForTesting();

    Tovik::initialize(uploadtest::kAccessToken, uploadtest::kSiteId);
    ASSERT_TRUE(Tovik::mainInstance().initialized());
    // The configuration arrives over the network, so the test waits for it before it asks for a
    // session; its upload interval of 10 s is what the loop below steps by.
    ASSERT_TRUE(waitFor([] { return SDKConfigManager::sharedInstance().currentConfiguration() != nullptr; }));

    auto& sessions = SessionManager::sharedManager();
    // A session may already be running by now; a new one is forced only when there is none, so the
    // test holds either way.
    if (!sessions.currentSession()) sessions.startOrResumeSessionForceNewSession(true);
    ASSERT_TRUE(waitFor([&] { return sessions.currentSession() != nullptr; }));
    EXPECT_FALSE(SessionUploader::sharedUploader().stopped()) << "the session start starts the timer";
    const std::string sessionId = sessions.currentSession()->sessionId();

    for (int i = 0; i < 3; ++i) {
        // The manual clock stands still during this loop, so adding `i` gives the three events
        // distinct times: now, now + 1 ms and now + 2 ms.
        EventManager::sharedManager().addEvent(
            std::make_shared<CustomEvent>(0, "custom", 0, "door-" + std::to_string(i), nlohmann::json{{"i", i}}),
            static_cast<std::uint64_t>(clock->wallMilliseconds()) + i);
    }
    // The type is tested before `k` is read, since `at` throws on a missing key and other event
    // types share the batches. The count must be exactly 3, so a duplicate delivery (4) does not
    // pass.
    auto delivered = [&] {
        std::size_t custom = 0;
        for (const auto& event : service->eventsOfSession(sessionId))
            if (event.at("d").at("et") == static_cast<std::int64_t>(EventType::Custom) &&
                event.at("d").at("k").get<std::string>().rfind("door-", 0) == 0)
                ++custom;
        return custom == 3;
    };
    // Up to five intervals, 50 simulated seconds, as delivery may need more than one pass. The
    // inner wait's result is ignored: an idle uploader just leads to the next tick.
    for (int tick = 0; tick < 5 && !delivered(); ++tick) {
        platform::RunLoop::main().runFor(10);
        waitFor([&] { return delivered() || SessionUploader::sharedUploader().requestsInFlight() == 0; }, 10);
    }
    EXPECT_TRUE(delivered());

    const auto batches = service->acceptedBatches();
    ASSERT_FALSE(batches.empty());
    const auto claims = JWTSigner::verify(batches.front().header("Authorization"), uploadtest::kAccessToken);
    ASSERT_TRUE(claims);
    EXPECT_EQ((*claims)["iss"], uploadtest::kSiteId);
    EXPECT_EQ(batches.front().message->cid(), uploadtest::kSiteId);
    EXPECT_EQ(batches.front().message->context().lv(), Tovik::tovikSDKVersionString());

    // `env` lives until the end of the scope, so requests still out can finish against a running
    // server before the uploader is reset and the manual clock removed.
    Tovik::disable();
    waitFor([] { return SessionUploader::sharedUploader().requestsInFlight() == 0; });
    SessionUploader::sharedUploader().resetForTesting();
    platform::Reachability::shared().reset();
    platform::Clock::install(nullptr);
}

}  // namespace
}  // namespace tovik
