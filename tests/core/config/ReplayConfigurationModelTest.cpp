// The replay section's decisions: which video quality entry a device gets, which OS list applies,
// on which networks the video may be uploaded, and the checked recorder numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/config/ConfigDocuments.h"
#include "core/config/ReplayConfigurationModel.h"

namespace tovik {
namespace {

using nlohmann::json;
using testsupport::videoQualityEntry;

// Entries are told apart by their fps: entry i of the list under test has fps 10 + i; entry i of
// the default list has fps 100 + i.
json listOf(const std::vector<std::vector<std::string>>& names, long firstFps) {
    // Starts as an explicit array so that no names gives an empty list; a default json value would
    // stay null.
    json list = json::array();
    for (std::size_t i = 0; i < names.size(); ++i) list.push_back(videoQualityEntry(names[i], firstFps + long(i)));
    return list;
}

// Builds the smallest section these tests need. The "name" entry has to be there, because
// videoQualityParams fails to map without it and the lists would be lost.
std::shared_ptr<ReplayConfigurationModel> replayWith(const json& params) {
    json section = {{"replayUploadConfig", "wifi"},
                    {"videoQualityParams", {{"name", "test"}, {"params", params}}}};
    auto m = ReplayConfigurationModel::initWithDictionary(section);
    // ASSERT_TRUE can't be used in a function that returns a value, so a failure is only recorded
    // here and the callers assert the pointer again before using it.
    EXPECT_TRUE(m && m->videoQualityParams);
    return m;
}

struct DeviceCase {
    const char* name;
    const char* device;
    std::vector<std::vector<std::string>> entries;  // the ios_12 list
    std::vector<std::vector<std::string>> defaults;
    // Zero can't clash with a real entry, as the lists are numbered from 10 and from 100.
    long expectedFps;  // 0: none
};

class DeviceQuality : public ::testing::TestWithParam<DeviceCase> {};

TEST_P(DeviceQuality, PicksExactThenLastContainedThenWildcardThenFirstDefault) {
    const auto& c = GetParam();
    // Both keys are written even when a case has no entries, so an empty default list is tested as
    // a present, empty array.
    json params = {{"ios_12", listOf(c.entries, 10)}, {"default", listOf(c.defaults, 100)}};
    auto m = replayWith(params);
    ASSERT_TRUE(m);
    // The version is fixed at 12.4 so that the ios_12 list applies and only the device name
    // decides.
    auto chosen = m->defaultVideoQualityForDevice(c.device, "12.4");
    if (c.expectedFps == 0) {
        EXPECT_EQ(chosen, nullptr);
    } else {
        ASSERT_NE(chosen, nullptr);
        EXPECT_EQ(chosen->fps, c.expectedFps);
    }
}

// The fps shows which entry won. "iPhone 11 Pro" is lowercased and equals entry 1, giving 11,
// although entry 0 is contained in it. Among contained names the last wins, even if shorter:
// "iphone" after "iphone 11" gives 11. A name that merely contains "any" is a wildcard too, and
// the first such entry wins, so "anything else" gives 11, not 12. Entry names aren't lowercased,
// so capitals in them never match. An empty name is skipped, although every string contains it.
INSTANTIATE_TEST_SUITE_P(
    Rules, DeviceQuality,
    ::testing::Values(
        DeviceCase{"exact_wins_over_earlier_substring", "iPhone 11 Pro", {{"iphone 11"}, {"iphone 11 pro"}}, {}, 11},
        DeviceCase{"exact_wins_over_later_substring", "iphone 11 pro", {{"iphone 11 pro"}, {"iphone 11"}}, {}, 10},
        DeviceCase{"first_exact_of_two", "iphone 11 pro", {{"iphone 11 pro"}, {"iphone 11 pro"}}, {}, 10},
        DeviceCase{"last_substring_match", "iphone 11 pro", {{"iphone"}, {"iphone 11"}, {"any"}}, {}, 11},
        DeviceCase{"substring_order_not_length", "iphone 11 pro", {{"iphone 11"}, {"iphone"}}, {}, 11},
        DeviceCase{"wildcard", "ipad air", {{"iphone"}, {"any"}}, {}, 11},
        DeviceCase{"name_containing_any", "ipad air", {{"iphone"}, {"anything else"}, {"any"}}, {}, 11},
        DeviceCase{"one_of_several_names", "ipad air", {{"iphone"}, {"pixel", "ipad air"}}, {}, 11},
        DeviceCase{"capitals_never_match", "iphone 11 pro", {{"iPhone 11 Pro"}, {"IPHONE"}}, {{"x"}}, 100},
        DeviceCase{"empty_name_is_no_match", "ipad air", {{""}, {"any"}}, {}, 11},
        DeviceCase{"nothing_matches_first_default", "pixel", {{"iphone"}}, {{"a"}, {"b"}}, 100},
        DeviceCase{"nothing_matches_no_default", "pixel", {{"iphone"}}, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

struct OsListCase {
    const char* name;
    const char* version;
    long expectedFps;
};

class OsList : public ::testing::TestWithParam<OsListCase> {};

// Each list has a single wildcard entry with its own fps, so the fps of the front entry tells
// which list was chosen.
TEST_P(OsList, ChoosesByMajorVersionWithDefaultFallback) {
    // Lists: ios_10 fps 10, ios_11 fps 11, ios_12 fps 12, ios_13 empty, default fps 100.
    json params = {{"ios_10", listOf({{"any"}}, 10)}, {"ios_11", listOf({{"any"}}, 11)},
                   {"ios_12", listOf({{"any"}}, 12)}, {"ios_13", json::array()},
                   {"default", listOf({{"any"}}, 100)}};
    auto m = replayWith(params);
    ASSERT_TRUE(m);
    auto list = m->videoQualityConfigForSystemVersion(GetParam().version);
    ASSERT_TRUE(list && !list->empty());
    EXPECT_EQ(list->front()->fps, GetParam().expectedFps);
}

// Only the major number counts: "12.4.9" gives 12, and "14.11" goes to the default list instead of
// ios_11. Systems before 10, such as "9.3.5", use the ios_10 list. An empty ios_13 list is treated
// like a missing one, and text without a number also ends at the default.
INSTANTIATE_TEST_SUITE_P(Versions, OsList,
                         ::testing::Values(OsListCase{"nine", "9.3.5", 10}, OsListCase{"ten", "10.0", 10},
                                           OsListCase{"eleven", "11.4", 11},
                                           OsListCase{"patch_number_is_not_the_version", "12.4.9", 12},
                                           OsListCase{"minor_eleven_is_not_eleven", "14.11", 100},
                                           OsListCase{"empty_list_falls_back", "13.1", 100},
                                           OsListCase{"newer_system", "17.2", 100},
                                           OsListCase{"not_a_version", "beta", 100}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OsList, AbsentListFallsBackAndNoListsGiveNone) {
    auto onlyDefault = replayWith({{"default", listOf({{"any"}}, 100)}});
    ASSERT_TRUE(onlyDefault);
    EXPECT_EQ(onlyDefault->videoQualityConfigForSystemVersion("12.1")->front()->fps, 100);

    // Here videoQualityParams exists but holds no lists, so the fallback has nothing to return:
    // the result is no value, and the device lookup must turn that into null.
    auto nothing = replayWith(json::object());
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->videoQualityConfigForSystemVersion("12.1").has_value());
    EXPECT_EQ(nothing->defaultVideoQualityForDevice("iphone", "12.1"), nullptr);

    // Built directly instead of mapped, so videoQualityParams itself is null; the lookup has to
    // stop before it follows that pointer.
    ReplayConfigurationModel noParams;
    EXPECT_EQ(noParams.defaultVideoQualityForDevice("iphone", "12.1"), nullptr);
}

TEST(UploadNetwork, WifiAlwaysCellularOnlyWhenConfigured) {
    struct Row {
        std::optional<std::string> setting;
        const char* network;
        bool allowed;
    };
    // Wifi is allowed whatever the setting, even with none. For 2g, 3g and 4g the setting must be
    // "cellular" in any letter case, compared as a whole, so a trailing space refuses it. The last
    // row shows that "5g" isn't among the accepted cellular names.
    const std::vector<Row> rows = {
        {"cellular", "4g", true},  {"CeLLuLar", "3g", true}, {"CELLULAR", "2g", true}, {"wifi", "4g", false},
        {std::nullopt, "4g", false}, {"cellular ", "4g", false}, {std::nullopt, "wifi", true},
        {"wifi", "wifi", true},      {"cellular", "wifi", true}, {"cellular", "5g", false},
    };
    for (const auto& r : rows) {
        // The field is set on a default model without going through the mapper, which lets a
        // missing setting be tested just like a given one.
        ReplayConfigurationModel m;
        m.replayUploadConfig = r.setting;
        EXPECT_EQ(m.canUploadSessionsInNetwork(r.network), r.allowed)
            << r.setting.value_or("<none>") << " on " << r.network;
    }
}

// The bounds are 1 to 60 for fps, 0.05 to 3 for scale and 0.01 to 64 for the factor; a negative
// bit rate becomes 0. For scale and factor, zero, negative and non-finite inputs become 1, not the
// nearest bound: -2 gives 1, while a tiny positive 0.001 is raised to 0.05.
TEST(VideoQualityNumbers, AreClampedBeforeUse) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        std::int64_t fps;
        float scale;
        std::int64_t bitRateMax;
        float factor;
        std::int64_t fpsOut;
        double scaleOut;
        double bitRateMaxOut;
        double factorOut;
    };
    const std::vector<Row> rows = {
        {30, 0.5f, 500000, 2.0f, 30, 0.5, 500000, 2.0},   // in bounds: unchanged
        {0, 0.0f, -1, 0.0f, 1, 1.0, 0, 1.0},              // zeros and negatives
        {-30, -2.0f, 0, -1.0f, 1, 1.0, 0, 1.0},
        {1000, 50.0f, 0, 1000.0f, 60, 3.0, 0, 64.0},      // above the bounds
        {1, 0.001f, 1, 0.0001f, 1, 0.05, 1, 0.01},        // below the lower bounds
        {60, nan, 7, inf, 60, 1.0, 7, 1.0},               // not finite
    };
    for (const auto& r : rows) {
        VideoQualityModel q;
        q.fps = r.fps;
        q.scale = r.scale;
        q.bitRateMax = r.bitRateMax;
        q.bitRateFactor = r.factor;
        auto v = q.checkedValues();
        EXPECT_EQ(v.fps, r.fpsOut) << r.fps;
        // The tolerance leaves room for float rounding, since values such as 0.05 and 0.01 have no
        // exact binary form.
        EXPECT_NEAR(v.scale, r.scaleOut, 1e-6) << r.scale;
        EXPECT_EQ(v.bitRateMax, r.bitRateMaxOut) << r.bitRateMax;
        EXPECT_NEAR(v.bitRateFactor, r.factorOut, 1e-6) << r.factor;
    }
}

}  // namespace
}  // namespace tovik
