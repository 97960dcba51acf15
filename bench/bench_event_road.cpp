// The event road without the network: events through the door into the current batch, the batch
// closed, device information added, ordered and re-timed, written as JSON and encoded as the wire
// message; against a bare loop that serialises the same events and packs them into the same message.
// Printed at the end: events per second of both and the ratio road / bare for each batch size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/EventManager.h"
#include "core/SDKConfigManager.h"
#include "core/Session.h"
#include "core/SessionManager.h"
#include "core/SessionUploader.h"
#include "core/config/ConfigurationModel.h"
#include "core/events/CustomEvent.h"
#include "core/events/ScrollOffsetEvent.h"
#include "core/events/TapEvent.h"
#include "platform/logging/Log.h"
#include "proto/Message.pb.h"

namespace {

using namespace tovik;

// Replay is switched off here and behaviour events are on. The event buffer limit of 100000 equals
// the largest batch registered below, so a larger batch size needs this value looked at too.
nlohmann::json configurationDocument() {
    return {
        {"appid", "bench-app"},
        {"token", "bench-video-token"},
        {"baseConfig",
         {{"enabled", true}, {"eventTrackingUri", "https://collect.tovik.com/v1/events"},
          {"identifyUri", "https://collect.tovik.com/v1/identify"},
          {"replayUploadUri", "https://replay.tovik.com/v1/upload"}, {"minVersion", 1}, {"maxVersion", 99},
          {"sampling", 100}, {"samplingMax", 100}, {"maxBackgroundTime", 300}, {"storagePolicy", "keep-new"},
          {"maxStorageAllowance", 200.0}, {"onlyEnableToAuthorizedUsers", false}}},
        {"replayConfig",
         {{"enabled", false}, {"videoQuality", "medium"}, {"replayUploadConfig", "wifi"}, {"storageMax", 100},
          {"hideWebViews", false}, {"framesBeforeSkipMask", 6},
          {"videoQualityParams",
           {{"name", "standard"},
            {"params",
             {{"default", nlohmann::json::array({{{"device", nlohmann::json::array({"any"})}, {"fps", 30},
                                                  {"scale", 0.5}, {"bitRateMax", 500000}, {"bitRateFactor", 2.0},
                                                  {"interpolationQuality", "medium"}}})}}}}}}},
        {"behaviorConfig", {{"enabled", true}, {"eventBufferLimit", 100000}, {"eventUploadInterval", 10}}},
    };
}

// A current session reached through the session manager, as the door needs it.
SessionPtr startSession() {
    // The lambda runs once, on the first call, and every later BM_EventRoad run gets the same
    // session. A null result is kept as well, with no second try, so callers must check for it.
    static SessionPtr session = [] {
        // Messages below error level are dropped, so they neither mix with the result table nor
        // add output cost to the timed loop.
        platform::Log::logger()->set_level(spdlog::level::err);
        auto configuration = ConfigurationModel::initWithDictionary(configurationDocument());
        configuration->setSampling();
        SDKConfigManager::sharedInstance().setCurrentConfiguration(configuration);
        SDKConfigManager::sharedInstance().setSiteId(std::string("bench-site"));
        SDKConfigManager::sharedInstance().setAuthToken(std::string("bench-token"));

        // The manager's hooks are replaced by lambdas with fixed answers or empty bodies, so no
        // real timer, recorder or upload is started through them. The configuration pointer is
        // captured by value and stays alive with the environment.
        SessionManager::Environment env;
        env.currentConfiguration = [configuration] { return configuration; };
        env.siteId = [] { return std::optional<std::string>("bench-site"); };
        env.storedUserId = [] { return std::optional<std::string>("bench-user"); };
        env.storeUserId = [](const std::string&) {};
        env.facadePaused = [] { return false; };
        env.isPausedForService = [](std::uint64_t) -> std::uint64_t { return 999; };
        env.onlyEnableForAuthorizedUsers = [] { return false; };
        env.facadeStartOrResumeSession = [](bool) {};
        env.sendSessionInternalProperties = [](const nlohmann::json&) {};
        env.markAllTextFieldsAsSensitiveInformation = [] {};
        env.notifyCurrentSessionReplayUrlAvailableIfNeeded = [] {};
        env.postDidStartSession = [](const std::string&) {};
        env.addPageViewOfTopViewController = [] {};
        env.applicationIsActive = [] { return true; };
        env.recorderRecording = [] { return false; };
        env.startRecorder = [] {};
        // Nothing is recording, so the completion runs at once. The check matters because calling
        // an empty std::function throws.
        env.stopRecorder = [](std::function<void()> completion) {
            if (completion) completion();
        };
        env.uploaderStopped = [] { return false; };
        env.startUploadTimer = [] {};
        env.stopUploadTimer = [] {};
        env.uploadSessionNow = [](const SessionPtr&) {};
        // The environment has to be in place before the session is started on the next line, since
        // the start works through these hooks.
        SessionManager::sharedManager().setEnvironment(env);
        SessionManager::sharedManager().startOrResumeSessionForceNewSession(true);
        return SessionManager::sharedManager().currentSession();
    }();
    return session;
}

// A captured mix: taps, scroll offsets and custom events with properties.
std::vector<AbstractEventPtr> makeEvents(std::int64_t count) {
    // The kinds alternate by i % 3. A count of 10 gives four taps (0, 3, 6, 9), three scroll
    // offsets (1, 4, 7) and three custom events (2, 5, 8).
    std::vector<AbstractEventPtr> events;
    events.reserve(static_cast<std::size_t>(count));
    for (std::int64_t i = 0; i < count; ++i) {
        switch (i % 3) {
            case 0:
                // The remainders keep taps inside a 390 by 844 area: i = 999 lands at (219, 155).
                // The vertical tabs in the path are control characters, which JSON text has to
                // escape.
                events.push_back(std::make_shared<TapEvent>(i % 390, i % 844,
                                                            std::string("UIViewController\vUIView\vUIButton"),
                                                            std::string("Buy now")));
                break;
            case 1:
                events.push_back(std::make_shared<ScrollOffsetEvent>(0, i * 3));
                break;
            default:
                // Each inner pair starts with a string, so the list becomes a JSON object rather
                // than an array. The coupon puts a null value among the properties.
                events.push_back(std::make_shared<CustomEvent>(
                    0, "custom", 0, "checkout step",
                    nlohmann::json{{"step", i}, {"plan", "gold"}, {"coupon", nullptr}}));
        }
    }
    return events;
}

constexpr std::int64_t kStartMs = 1'700'000'000'000;

// Both loops start from events with absolute capture times, as captured.
void resetTimes(const std::vector<AbstractEventPtr>& events) {
    // Events lie 7 ms apart: the first at kStartMs, the one at index 999 at kStartMs + 6993. Both
    // benchmarks call this inside the timed loop because they reuse the same event objects in each
    // iteration, so its cost is part of both times.
    for (std::size_t i = 0; i < events.size(); ++i) events[i]->setT(kStartMs + static_cast<std::int64_t>(i) * 7);
}

void BM_EventRoad(benchmark::State& state) {
    // Fetched before the loop, so the one-time set-up is not timed.
    const auto session = startSession();
    if (!session) {
        state.SkipWithError("no current session");
        return;
    }
    const auto events = makeEvents(state.range(0));
    auto& door = EventManager::sharedManager();
    auto& uploader = SessionUploader::sharedUploader();
    std::size_t bytes = 0;
    for (auto _ : state) {
        resetTimes(events);
        for (const auto& event : events) door.addEvent(event, static_cast<std::uint64_t>(kStartMs));
        // Closing the batch must come before back(), which needs a non-empty queue and is taken to
        // be the batch just closed.
        session->enqueueEventMessage();
        const auto batch = session->eventMessages().back();
        const wire::Message message = uploader.protobufMessageWithSession(session, batch);
        std::string body;
        message.SerializeToString(&body);
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
        // Removing the batch in each iteration keeps the session's queue from growing, so later
        // iterations do the same work as the first.
        session->dequeueEventMessage(batch);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Size of the last iteration's message. Comparing it with the other benchmark's counter shows
    // whether both encode a similar amount of data.
    state.counters["body_bytes"] = static_cast<double>(bytes);
}

void BM_BareLoop(benchmark::State& state) {
    const auto events = makeEvents(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        resetTimes(events);
        nlohmann::json array = nlohmann::json::array();
        for (const auto& event : events) array.push_back(event->asJsonDictionary());
        std::string data = array.dump();
        wire::Message message;
        // The site and user match those given in startSession; the session id is a fixed string of
        // 32 characters.
        message.set_cid("bench-site");
        message.set_uid("bench-user");
        message.set_sid("0123456789abcdef0123456789abcdef");
        message.mutable_context()->set_ln("iOS");
        message.mutable_context()->set_lv("1.5.3");
        auto* packet = message.add_packet();
        packet->set_vid(message.sid());
        packet->set_ts(kStartMs);
        // The size must be read before the next line moves the string away. The field is 32 bits
        // wide, so the JSON has to stay below 2 GiB.
        packet->set_size(static_cast<std::int32_t>(data.size()));
        packet->set_data(std::move(data));
        std::string body;
        message.SerializeToString(&body);
        bytes = body.size();
        benchmark::DoNotOptimize(body.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["body_bytes"] = static_cast<double>(bytes);
}

// Interleaved by size, so that both sides of a ratio run close together on a shared machine.
BENCHMARK(BM_EventRoad)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLoop)->Arg(10)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EventRoad)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareLoop)->Arg(1000)->Unit(benchmark::kMicrosecond);
// One iteration is long at this size, so a minimum of two seconds lets more of them into the
// average. It also adds a suffix to the run's name, which ReportRuns cuts off.
BENCHMARK(BM_EventRoad)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_BareLoop)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The console output plus, at the end, the ratio of the road to the bare loop per batch size. With
// --benchmark_repetitions the medians are compared (on a shared machine, best together with
// --benchmark_enable_random_interleaving=true); otherwise the single runs.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Other aggregates, such as mean and standard deviation, are passed over, as are runs
            // without iterations, for example one skipped for lack of a session.
            if ((run.run_type != Run::RT_Iteration && !median) || run.iterations == 0) continue;
            const std::string name = run.benchmark_name();
            const auto slash = name.find('/');
            if (slash == std::string::npos) continue;
            const std::string rest = name.substr(slash + 1);
            // Keeps only the leading digits: "BM_EventRoad/100000/min_time:2.000_median" gives
            // "100000". If digits run to the end, the whole rest is taken.
            const std::string size = rest.substr(0, rest.find_first_not_of("0123456789"));
            // The time per iteration as the console shows it (for a median: the median of the runs').
            const double seconds = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            // Medians are stored apart from single runs, since repetitions can report both. A
            // later single run of the same size overwrites the earlier one.
            auto& road = median ? medianRoad_ : road_;
            auto& bare = median ? medianBare_ : bare_;
            if (name.rfind("BM_EventRoad", 0) == 0) road[size] = seconds;
            if (name.rfind("BM_BareLoop", 0) == 0) bare[size] = seconds;
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        // Medians are used only if both sides have some, so a row never sets a median against a
        // single run.
        const bool medians = !medianRoad_.empty() && !medianBare_.empty();
        const auto& road = medians ? medianRoad_ : road_;
        const auto& bare = medians ? medianBare_ : bare_;
        std::printf("\nevents a batch   road events/s   bare events/s   ratio road/bare%s\n",
                    medians ? "   (medians)" : "");
        // These strings must match the registered sizes; a new size needs an entry here to be
        // printed. A size measured on one side only, say through a filter, is left out.
        for (const char* size : {"10", "1000", "100000"}) {
            if (!road.count(size) || !bare.count(size)) continue;
            const double n = std::stod(size);
            // The ratio compares times, so above 1 the road is slower. With 1000 events, 0.002 s
            // for the road and 0.001 s for the bare loop print 500000, 1000000 and 2.00.
            std::printf("%14s   %13.0f   %13.0f   %15.2f\n", size, n / road.at(size), n / bare.at(size),
                        road.at(size) / bare.at(size));
        }
    }

private:
    // Keyed by batch size as digits; the values are seconds per iteration, that is per whole
    // batch.
    std::map<std::string, double> road_, medianRoad_;
    std::map<std::string, double> bare_, medianBare_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has taken out the flags it knows, so whatever is left is a mistyped option and
    // ends the program before anything is measured.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
