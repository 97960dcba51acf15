// The gates of the configuration document: validity (one row per message), sampling bounds, the
// OS-version gate and the capture gate's order.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/config/ConfigDocuments.h"
#include "core/config/ConfigurationModel.h"
#include "core/config/LogCapture.h"
#include "core/config/VersionComparison.h"

namespace tovik {
namespace {

using nlohmann::json;
using testsupport::LogCapture;

// Each call maps a new document, so a test may change its model freely. A failed mapping is
// reported here with EXPECT, because ASSERT cannot be used in a function that returns a value; a
// null pointer then reaches the caller.
std::shared_ptr<ConfigurationModel> validModel() {
    auto m = ConfigurationModel::initWithDictionary(testsupport::validConfigurationDocument());
    EXPECT_TRUE(m);
    return m;
}

struct ValidityCase {
    const char* name;
    // Applied to a model that is otherwise valid, so the message that follows can be traced to
    // this change alone.
    std::function<void(ConfigurationModel&)> change;
    const char* message;  // null: valid
};

class Validity : public ::testing::TestWithParam<ValidityCase> {};

TEST_P(Validity, FirstFailingCheckLogsItsMessage) {
    const auto& c = GetParam();
    auto m = validModel();
    // The next line dereferences the pointer, so a failed mapping has to end the test here.
    ASSERT_TRUE(m);
    c.change(*m);
    // Created after the mapping and the change, so the lines it holds come from the validity check
    // alone.
    LogCapture log;
    const bool valid = m->isValidConfiguration();
    EXPECT_EQ(valid, c.message == nullptr);
    auto lines = log.lines();
    if (c.message) {
        // Exactly one line is expected even when several fields are wrong, as in the last case of
        // the table: checking stops at the first failure.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].text, c.message);
        EXPECT_EQ(lines[0].level, spdlog::level::err);
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

// Missing texts are expressed by an empty optional and missing numbers by kNSNotFound, so the
// cases reset the former and assign the latter. For the app id and the token, nil and empty have
// separate messages, while a blank such as " " passes because only the empty text is refused.
INSTANTIATE_TEST_SUITE_P(
    Checks, Validity,
    ::testing::Values(
        ValidityCase{"valid", [](auto&) {}, nullptr},
        ValidityCase{"blank_texts_pass", [](auto& m) { m.appid = " "; m.token = "\n"; }, nullptr},
        ValidityCase{"tracking_uri", [](auto& m) { m.baseConfig->eventTrackingUri.reset(); },
                     "Invalid Configuration : event tracking uri is nil"},
        ValidityCase{"identify_uri", [](auto& m) { m.baseConfig->identifyUri.reset(); },
                     "Invalid Configuration : identify uri is nil"},
        ValidityCase{"replay_upload_uri", [](auto& m) { m.baseConfig->replayUploadUri.reset(); },
                     "Invalid Configuration : replay upload uri is nil"},
        ValidityCase{"min_version", [](auto& m) { m.baseConfig->minVersion = kNSNotFound; },
                     "Invalid Configuration : min version is nsnotfound"},
        ValidityCase{"sampling", [](auto& m) { m.baseConfig->sampling = kNSNotFound; },
                     "Invalid Configuration : sampling is nsnotfound"},
        ValidityCase{"max_version", [](auto& m) { m.baseConfig->maxVersion = kNSNotFound; },
                     "Invalid Configuration : max version is nsnotfound"},
        ValidityCase{"sampling_max", [](auto& m) { m.baseConfig->samplingMax = kNSNotFound; },
                     "Invalid Configuration : sampling max is nsnotfound"},
        ValidityCase{"max_background_time", [](auto& m) { m.baseConfig->maxBackgroundTime = kNSNotFound; },
                     "Invalid Configuration : max background idle time is nsnotfound"},
        ValidityCase{"app_id_nil", [](auto& m) { m.appid.reset(); }, "Invalid Configuration : app id is nil"},
        ValidityCase{"app_id_empty", [](auto& m) { m.appid = ""; }, "Invalid Configuration : app id is empty"},
        ValidityCase{"token_nil", [](auto& m) { m.token.reset(); }, "Invalid Configuration : token is nil"},
        ValidityCase{"token_empty", [](auto& m) { m.token = ""; }, "Invalid Configuration : token id is empty"},
        ValidityCase{"video_quality", [](auto& m) { m.replayConfig->videoQuality.reset(); },
                     "Invalid Configuration : video quality is nil"},
        ValidityCase{"replay_upload_config", [](auto& m) { m.replayConfig->replayUploadConfig.reset(); },
                     "Invalid Configuration : replay upload config is nil"},
        ValidityCase{"storage_max", [](auto& m) { m.replayConfig->storageMax = kNSNotFound; },
                     "Invalid Configuration : storage max is not found"},
        ValidityCase{"video_quality_params", [](auto& m) { m.replayConfig->videoQualityParams.reset(); },
                     "Invalid Configuration : video quality params is nil"},
        ValidityCase{"event_buffer_limit", [](auto& m) { m.behaviorConfig->eventBufferLimit = kNSNotFound; },
                     "Invalid Configuration : eventBufferLimit is nsnotfound"},
        ValidityCase{"event_upload_interval", [](auto& m) { m.behaviorConfig->eventUploadInterval = kNSNotFound; },
                     "Invalid Configuration : eventUploadInterval is not found"},
        ValidityCase{"order_first_failure_wins",
                     [](auto& m) {
                         // The token is spoiled first here, yet the expected message is about the
                         // identify uri. The order of the checks decides, not the order of the
                         // changes.
                         m.token = "";
                         m.baseConfig->identifyUri.reset();
                         m.behaviorConfig->eventUploadInterval = kNSNotFound;
                     },
                     "Invalid Configuration : identify uri is nil"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Validity, AnInvalidDocumentLogsAtEveryCall) {
    auto m = validModel();
    m->appid = "";
    LogCapture log;
    m->isValidConfiguration();
    m->isValidConfiguration();
    // Two calls give two lines: the check keeps no memory of having logged, unlike the version
    // gate's warning, which shows once per document.
    EXPECT_EQ(log.count("Invalid Configuration : app id is empty"), 2u);
}

struct SamplingCase {
    const char* name;
    std::int64_t sampling;
    std::int64_t samplingMax;
    std::uint32_t roll;  // what the generator answers
    bool records;
    // Tells whether the decision needed a random number at all. A range of one or less is settled
    // without asking.
    bool generatorAsked;
    // Compared only when the generator was asked; the zero in the other rows is a filler.
    std::uint32_t boundAsked;
};

class Sampling : public ::testing::TestWithParam<SamplingCase> {};

TEST_P(Sampling, DecisionFromShareAndRange) {
    const auto& c = GetParam();
    bool asked = false;
    std::uint32_t bound = 0;
    // Stands in for the random generator. It notes the bound it was asked for and answers the
    // fixed roll, which may lie outside that bound on purpose.
    auto generator = [&](std::uint32_t b) {
        asked = true;
        bound = b;
        return c.roll;
    };
    EXPECT_EQ(ConfigurationModel::samplingDecision(c.sampling, c.samplingMax, generator), c.records);
    EXPECT_EQ(asked, c.generatorAsked);
    if (c.generatorAsked) {
        EXPECT_EQ(bound, c.boundAsked);
    }
}

// A session records when its share is greater than the roll: 20 beats 19 but not 20. Ranges of 0,
// 1 and -3 count as a roll of zero, so a share of 1 records and a share of 0 does not. A range of
// 2^40 is cut to 4294967295, the largest 32-bit bound. A roll of 1000 for a bound of 100 is
// capped, so a full share of 100 still records.
INSTANTIATE_TEST_SUITE_P(
    Bounds, Sampling,
    ::testing::Values(SamplingCase{"zero_of_zero_never", 0, 0, 0, false, false, 0},
                      SamplingCase{"one_of_zero_always", 1, 0, 0, true, false, 0},
                      SamplingCase{"range_one_rolls_zero", 1, 1, 0, true, false, 0},
                      SamplingCase{"share_above_roll", 20, 100, 19, true, true, 100},
                      SamplingCase{"share_equal_to_roll", 20, 100, 20, false, true, 100},
                      SamplingCase{"full_share_highest_roll", 100, 100, 99, true, true, 100},
                      SamplingCase{"share_above_range", 500, 100, 99, true, true, 100},
                      SamplingCase{"zero_share_lowest_roll", 0, 100, 0, false, true, 100},
                      SamplingCase{"negative_share_never", -5, 100, 0, false, true, 100},
                      SamplingCase{"negative_range_rolls_zero", 5, -3, 0, true, false, 0},
                      SamplingCase{"range_clamped_to_32_bits", 1, 1LL << 40, 0, true, true, 4294967295u},
                      SamplingCase{"generator_out_of_range_is_capped", 100, 100, 1000, true, true, 100}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Sampling, PlatformGeneratorRecordsTheShare) {
    auto m = validModel();
    m->baseConfig->sampling = 20;
    m->baseConfig->samplingMax = 100;
    int recorded = 0;
    constexpr int kRolls = 20000;
    for (int i = 0; i < kRolls; ++i) {
        // Each call makes a new decision and stores it in the model; samplingEnabled then reads
        // the stored result.
        m->setSampling();
        recorded += m->samplingEnabled() ? 1 : 0;
    }
    // 20 % of 20000 is 4000 with a standard deviation of about 57.
    EXPECT_GT(recorded, 3600);
    // Both limits lie 400 from the mean, about seven standard deviations, so a correct generator
    // practically never fails this test.
    EXPECT_LT(recorded, 4400);
}

struct VersionGateCase {
    const char* name;
    // Three states are possible: no list, an empty list and a filled one. The first two must block
    // nothing.
    std::optional<std::vector<std::string>> blacklist;
    std::optional<std::string> min;
    std::optional<std::string> max;
    const char* version;
    bool allowed;
    const char* warning;  // null: none
};

class VersionGate : public ::testing::TestWithParam<VersionGateCase> {};

TEST_P(VersionGate, AllowsOrBlocksOnceWithItsWarning) {
    const auto& c = GetParam();
    auto m = validModel();
    m->baseConfig->platformVersionBlacklist = c.blacklist;
    m->baseConfig->platformVersionMin = c.min;
    m->baseConfig->platformVersionMax = c.max;
    // The gate also depends on the stored sampling decision, so it is made before asking.
    // Otherwise a row could be refused for a reason that has nothing to do with versions.
    m->setSampling();
    LogCapture log;
    EXPECT_EQ(m->isEnabledForIosVersion(c.version), c.allowed);
    // The repeated question must get the same answer but add no second warning; the line count
    // below checks that.
    EXPECT_EQ(m->isEnabledForIosVersion(c.version), c.allowed);
    auto lines = log.lines();
    if (c.warning) {
        ASSERT_EQ(lines.size(), 1u) << "the warning shows once per document";
        EXPECT_EQ(lines[0].text, c.warning);
        EXPECT_EQ(lines[0].level, spdlog::level::warn);
    } else {
        EXPECT_TRUE(lines.empty());
    }
}

// Bounds are inclusive and compared as numbers. 13.3 is above 13.2.9 because 3 is greater than 2,
// and 10.2 lies between 9.3 and 10.10 because 2 is less than 10. The blacklist compares whole
// texts, so 13.3 does not block 13.3.1. Version 14.0 breaks both the blacklist and the minimum of
// 15.0, and the blacklist's message is the one logged.
INSTANTIATE_TEST_SUITE_P(
    Versions, VersionGate,
    ::testing::Values(
        VersionGateCase{"no_rules", std::nullopt, std::nullopt, std::nullopt, "12.4.1", true, nullptr},
        VersionGateCase{"bounds_equal_to_version", std::nullopt, "13.3", "13.3", "13.3", true, nullptr},
        VersionGateCase{"above_max", std::nullopt, "13.3", "13.2.9", "13.3", false,
                        "Tovik is not available for iOS version 13.3."},
        VersionGateCase{"below_min_numeric_order", std::nullopt, "10.0", std::nullopt, "9.3", false,
                        "Tovik is not available for iOS version 9.3."},
        VersionGateCase{"min_numeric_not_textual", std::nullopt, "9.3", "10.10", "10.2", true, nullptr},
        VersionGateCase{"blacklisted", std::vector<std::string>{"12.0", "13.3"}, std::nullopt, std::nullopt, "13.3",
                        false, "Tovik is disabled for iOS version 13.3"},
        VersionGateCase{"blacklist_exact_text_only", std::vector<std::string>{"13.3"}, std::nullopt, std::nullopt,
                        "13.3.1", true, nullptr},
        VersionGateCase{"blacklist_wins_over_bounds", std::vector<std::string>{"14.0"}, "15.0", std::nullopt, "14.0",
                        false, "Tovik is disabled for iOS version 14.0"},
        VersionGateCase{"empty_blacklist", std::vector<std::string>{}, std::nullopt, "16", "15.7", true, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionGate, ClosedWithoutMessageWhenSamplingLostOrBaseDisabled) {
    // Each round has one closing cause: first the base is enabled but a share of 0 loses the roll,
    // then the share is 100 but the base is disabled.
    for (bool baseEnabled : {true, false}) {
        auto m = validModel();
        m->baseConfig->enabled = baseEnabled;
        m->baseConfig->platformVersionMax = "1.0";  // would block with a warning
        m->baseConfig->sampling = baseEnabled ? 0 : 100;  // lose the roll or keep it
        m->setSampling();
        LogCapture log;
        EXPECT_FALSE(m->isEnabledForIosVersion("13.3"));
        // The maximum of 1.0 would log a warning for 13.3. The empty log shows that sampling and
        // the enabled flag are looked at before the version rules.
        EXPECT_TRUE(log.lines().empty());
    }
}

TEST(CaptureGate, ForcedStopAnswersWithoutValidating) {
    auto m = validModel();
    m->token = "";  // invalid: would log
    // With the stop set the answer is false before validation runs, so the empty token leaves no
    // line in the log.
    m->setForceStopUBA(true);
    LogCapture log;
    EXPECT_FALSE(m->canStartUBA());
    EXPECT_TRUE(log.lines().empty());
    m->setForceStopUBA(false);
    EXPECT_FALSE(m->canStartUBA());
    // The capture covers both calls. A count of one therefore belongs to the second, made after
    // the stop was lifted.
    EXPECT_EQ(log.count("Invalid Configuration : token id is empty"), 1u);
}

TEST(VersionTexts, CompareNumberByNumber) {
    struct Row {
        const char* a;
        const char* b;
        int sign;
    };
    // Leading zeros do not count, so 010.1 equals 10.1. A text that ends earlier sorts first, so
    // 12 comes before 12.0 and the empty text before 1. Where the numbers are equal, the remaining
    // letters decide, as in 12.4b and 12.4a.
    for (const Row& r : {Row{"9.3", "10.0", -1}, Row{"13.3", "13.3", 0}, Row{"13.3", "13.3.1", -1},
                         Row{"13.2.9", "13.3", -1}, Row{"10.10", "10.9", 1}, Row{"010.1", "10.1", 0},
                         Row{"12", "12.0", -1}, Row{"12.4b", "12.4a", 1}, Row{"", "1", -1}}) {
        int c = compareVersionTexts(r.a, r.b);
        // Reduces the result to -1, 0 or 1, since only its sign matters and not its size.
        EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " vs " << r.b;
        // Swapping the arguments must flip the sign, which catches a comparison that handles the
        // shorter text on one side only.
        int back = compareVersionTexts(r.b, r.a);
        EXPECT_EQ((back > 0) - (back < 0), -r.sign) << r.b << " vs " << r.a;
    }
}

}  // namespace
}  // namespace tovik
