// The JSON-to-model mapper on the configuration document: required and optional keys, renames,
// nested models and lists, failure propagation and the conversion rules.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/config/ConfigurationModel.h"
#include "core/config/ConfigDocuments.h"
#include "core/config/LogCapture.h"

namespace tovik {
namespace {

using nlohmann::json;
using testsupport::LogCapture;
using testsupport::validConfigurationDocument;
using testsupport::videoQualityEntry;

// Matched as a plain substring, so the space before the colon counts: a change to the logged
// wording makes the counts below drop to zero.
constexpr const char* kMappingError = "Error generating config model : ";

// One edit to a valid document and how far the resulting failure should travel. A failure under a
// required key takes its parent down with it, while one under an optional key stops there and
// leaves that property null.
struct PropagationCase {
    const char* name;
    std::function<void(json&)> change;
    // When this is false the test returns before it looks at the two presence flags, so their
    // values carry no meaning in those rows.
    bool documentMaps;
    bool feedbackPresent;
    bool videoQualityParamsPresent;
    std::size_t mappingErrorLines;  // one per model level the failure passes through
};

class MapperPropagation : public ::testing::TestWithParam<PropagationCase> {};

TEST_P(MapperPropagation, FailureTravelsUpToTheRightModel) {
    const auto& c = GetParam();
    json doc = validConfigurationDocument();
    c.change(doc);
    // Created after the document is built and edited, so only lines from the mapping call itself
    // are counted.
    LogCapture log;
    ModelMappingError error;
    auto model = ConfigurationModel::initWithDictionary(doc, &error);
    // An assertion rather than an expectation: on a mismatch the test ends here, and the code
    // below can take the null or non-null model as agreed with the case.
    ASSERT_EQ(model != nullptr, c.documentMaps);
    EXPECT_EQ(log.count(kMappingError), c.mappingErrorLines);
    for (const auto& line : log.linesContaining(kMappingError)) EXPECT_EQ(line.level, spdlog::level::err);
    if (!model) {
        EXPECT_FALSE(error.userInfo.empty());
        return;
    }
    EXPECT_EQ(model->feedbackConfig != nullptr, c.feedbackPresent);
    // replayConfig is read without a null check. That holds because in the rows where the document
    // maps, the failure sits in feedbackConfig or below videoQualityParams, never in the replay
    // section itself.
    EXPECT_EQ(model->replayConfig->videoQualityParams != nullptr, c.videoQualityParamsPresent);
}

// The line count follows the nesting. Erasing eventUploadInterval fails behaviorConfig (1) and
// then the document that requires it (2). A number among the feedback instances fails the instance
// (1) and feedbackConfig (2), but the document keeps going because feedbackConfig is optional. A
// null for that optional section counts as absent and logs nothing, whereas a null for the
// required appid is a failure.
INSTANTIATE_TEST_SUITE_P(
    Documents, MapperPropagation,
    ::testing::Values(
        PropagationCase{"complete", [](json&) {}, true, true, true, 0},
        PropagationCase{"unknown_keys_ignored", [](json& d) { d["somethingNew"] = {{"a", 1}}; }, true, true, true, 0},
        PropagationCase{"no_behaviorConfig", [](json& d) { d.erase("behaviorConfig"); }, false, false, false, 1},
        PropagationCase{"behaviorConfig_without_eventUploadInterval",
                        [](json& d) { d["behaviorConfig"].erase("eventUploadInterval"); }, false, false, false, 2},
        PropagationCase{"required_key_null", [](json& d) { d["appid"] = nullptr; }, false, false, false, 1},
        PropagationCase{"required_section_not_an_object", [](json& d) { d["baseConfig"] = "on"; }, false, false,
                        false, 2},
        PropagationCase{"optional_value_of_wrong_type_fails_its_section",
                        [](json& d) { d["baseConfig"]["enabled"] = "yes"; }, false, false, false, 2},
        PropagationCase{"feedbackConfig_without_repeatDaysAfterSubmit",
                        [](json& d) { d["feedbackConfig"].erase("repeatDaysAfterSubmit"); }, true, false, true, 1},
        PropagationCase{"feedback_instance_not_an_object",
                        [](json& d) { d["feedbackConfig"]["instances"].push_back(5); }, true, false, true, 2},
        PropagationCase{"feedbackConfig_null_is_absent", [](json& d) { d["feedbackConfig"] = nullptr; }, true, false,
                        true, 0},
        PropagationCase{"video_quality_element_without_fps",
                        [](json& d) {
                            // Three levels report this: the list entry without fps, the params
                            // object holding the lists, and videoQualityParams. The replay section
                            // survives because videoQualityParams is optional in it.
                            d["replayConfig"]["videoQualityParams"]["params"]["default"][0].erase("fps");
                        },
                        true, true, false, 3},
        PropagationCase{"failing_element_of_an_optional_list",
                        [](json& d) {
                            // The first entry is complete and the second has only a device. One
                            // bad element fails the whole list, and the list being optional
                            // doesn't help: a present value that can't be mapped is an error, so
                            // again three levels log.
                            d["replayConfig"]["videoQualityParams"]["params"]["ios_12"] =
                                json::array({videoQualityEntry({"iphone"}), {{"device", {"ipad"}}}});
                        },
                        true, true, false, 3},
        PropagationCase{"list_that_is_not_an_array",
                        [](json& d) { d["replayConfig"]["videoQualityParams"]["params"]["ios_13"] = {{"a", 1}}; },
                        true, true, false, 2},
        PropagationCase{"videoQualityParams_without_name",
                        [](json& d) { d["replayConfig"]["videoQualityParams"].erase("name"); }, true, true, false, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Arrays, strings, numbers and null are refused at the top level. No nested model is reached, so
// each input gives exactly one error line; the capture is created inside the loop to keep the
// counts apart.
TEST(ModelMapper, DocumentThatIsNotAnObjectMapsToNothing) {
    for (const json& input : {json::array({1, 2}), json("text"), json(3), json(nullptr)}) {
        LogCapture log;
        EXPECT_EQ(ConfigurationModel::initWithDictionary(input), nullptr) << input.dump();
        EXPECT_EQ(log.count(kMappingError), 1u) << input.dump();
    }
}

// Two required keys are removed at once to show that the mapper gathers the missing ones before it
// fails. A mapper that stopped at the first would name only one of them in the single line.
TEST(ModelMapper, MissingKeysAreReportedTogetherInTheLogLine) {
    json doc = validConfigurationDocument();
    doc.erase("appid");
    doc.erase("token");
    LogCapture log;
    ModelMappingError error;
    EXPECT_EQ(ConfigurationModel::initWithDictionary(doc, &error), nullptr);
    auto lines = log.linesContaining(kMappingError);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("appid"), std::string::npos);
    EXPECT_NE(lines[0].text.find("token"), std::string::npos);
    // at() throws when the entry is absent, which fails the test too, so the lookup also checks
    // that the error carries this key.
    EXPECT_NE(error.userInfo.at("kJSONModelMissingKeys").find("appid"), std::string::npos);
}

TEST(ModelMapper, FillsNestedModelsListsRenamedKeysAndZeroValues) {
    json doc = validConfigurationDocument();
    doc["forceStopUBA"] = true;
    // An absent optional number has no "missing" state in the model: it reads as 0, unlike the
    // optional strings and lists below, which stay without a value.
    doc["baseConfig"].erase("maxStorageAllowance");
    // Read by nlohmann as an array, since a brace list becomes an object only when each element is
    // a pair starting with a string. The number 14 is there to be converted to "14".
    doc["baseConfig"]["platformVersionBlacklist"] = {"13.3", 14};
    // A reference into doc, so the list added through it is part of the document; it has to be
    // added before the mapping call.
    auto& params = doc["replayConfig"]["videoQualityParams"]["params"];
    params["ios_11"] = json::array({videoQualityEntry({"iphone x"}, 24), videoQualityEntry({"ipad"}, 12)});
    auto m = ConfigurationModel::initWithDictionary(doc);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->forceStopUBA());
    EXPECT_EQ(m->appid, "site-app-1");
    EXPECT_EQ(m->baseConfig->maxStorageAllowance, 0.0f);
    EXPECT_EQ(m->baseConfig->platformVersionBlacklist, (std::vector<std::string>{"13.3", "14"}));
    EXPECT_FALSE(m->baseConfig->deviceBrowserAddress.has_value());
    EXPECT_FALSE(m->replayConfig->maskedClasses.has_value());
    auto defaults = m->replayConfig->defaultVideoQuality();
    // Size and presence are asserted before the list is indexed, because indexing past the end
    // would be undefined instead of a plain test failure.
    ASSERT_TRUE(defaults && defaults->size() == 1);  // "default" fills default_configuration
    EXPECT_EQ((*defaults)[0]->fps, 30);
    auto ios11 = m->replayConfig->ios11VideoQuality();
    ASSERT_TRUE(ios11 && ios11->size() == 2);
    EXPECT_EQ((*ios11)[1]->device, std::vector<std::string>{"ipad"});
    EXPECT_EQ((*ios11)[1]->fps, 12);
    // A list missing from the document gives no value at all, which callers can tell apart from a
    // list that is present but empty.
    EXPECT_FALSE(m->replayConfig->ios10VideoQuality().has_value());
    ASSERT_TRUE(m->feedbackConfig && m->feedbackConfig->instances);
    EXPECT_EQ((*m->feedbackConfig->instances)[0]->projectId, 7);
    EXPECT_FALSE((*m->feedbackConfig->instances)[0]->disabled);
}

// These are static queries, so no document is needed. They take the property name rather than the
// JSON key, hence "default_configuration" and not "default"; keyMapper goes from the JSON key to
// the property.
TEST(ModelMapper, OptionalityIsDeclaredPerModel) {
    EXPECT_TRUE(ConfigurationModel::propertyIsOptional("forceStopUBA"));
    EXPECT_TRUE(ConfigurationModel::propertyIsOptional("feedbackConfig"));
    EXPECT_FALSE(ConfigurationModel::propertyIsOptional("appid"));
    EXPECT_TRUE(BaseConfigurationModel::propertyIsOptional("sampling"));
    // The same word can differ between models: "enabled" is required here, while the base section
    // maps without it in the conversion cases below.
    EXPECT_FALSE(BehaviorConfigurationModel::propertyIsOptional("enabled"));
    EXPECT_TRUE(VideoQualitySettingsModel::propertyIsOptional("default_configuration"));
    EXPECT_FALSE(VideoQualityModel::propertyIsOptional("fps"));
    EXPECT_EQ(VideoQualitySettingsModel::keyMapper().at("default"), "default_configuration");
}

// Conversions, one value into one property of the base section.
struct ConversionCase {
    const char* name;
    const char* key;
    json value;
    bool maps;
    // Left null for values that must fail, since there is no model to look at then.
    std::function<void(const BaseConfigurationModel&)> check;
};

class MapperConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(MapperConversion, ConvertsOrFails) {
    const auto& c = GetParam();
    // The section holds just the key under test. It can still map because the other base
    // properties are optional, so a null result comes from the conversion and not from a missing
    // key.
    json section = json::object();
    section[c.key] = c.value;
    auto m = BaseConfigurationModel::initWithDictionary(section);
    ASSERT_EQ(m != nullptr, c.maps);
    if (m && c.check) c.check(*m);
}

// Conversions go between numbers and booleans and from numbers to strings, but not from strings to
// numbers. A bool takes integers, with 2 as true, yet refuses 1.5. An integer drops the fraction,
// so 2.9 becomes 2, and accepts up to 9223372036854775807; 18446744073709551615 and 1e30 don't fit
// and fail instead of wrapping. A string takes 8080 as "8080" but refuses booleans and objects. A
// list fails if one element does.
INSTANTIATE_TEST_SUITE_P(
    Rules, MapperConversion,
    ::testing::Values(
        ConversionCase{"bool_from_bool", "enabled", true, true, [](auto& m) { EXPECT_TRUE(m.enabled); }},
        ConversionCase{"bool_from_nonzero_integer", "enabled", 2, true, [](auto& m) { EXPECT_TRUE(m.enabled); }},
        ConversionCase{"bool_from_zero", "enabled", 0, true, [](auto& m) { EXPECT_FALSE(m.enabled); }},
        ConversionCase{"bool_from_string_fails", "enabled", "true", false, nullptr},
        ConversionCase{"bool_from_float_fails", "enabled", 1.5, false, nullptr},
        ConversionCase{"int_from_int", "sampling", -20, true, [](auto& m) { EXPECT_EQ(m.sampling, -20); }},
        ConversionCase{"int_max", "sampling", 9223372036854775807LL, true,
                       [](auto& m) { EXPECT_EQ(m.sampling, kNSNotFound); }},
        ConversionCase{"int_from_float_truncates", "sampling", 2.9, true, [](auto& m) { EXPECT_EQ(m.sampling, 2); }},
        ConversionCase{"int_from_bool", "sampling", true, true, [](auto& m) { EXPECT_EQ(m.sampling, 1); }},
        ConversionCase{"int_too_large_fails", "sampling", 18446744073709551615ULL, false, nullptr},
        ConversionCase{"int_from_huge_float_fails", "sampling", 1e30, false, nullptr},
        ConversionCase{"int_from_string_fails", "sampling", "5", false, nullptr},
        ConversionCase{"float_from_integer", "maxStorageAllowance", 3, true,
                       [](auto& m) { EXPECT_EQ(m.maxStorageAllowance, 3.0f); }},
        ConversionCase{"float_from_string_fails", "maxStorageAllowance", "3", false, nullptr},
        ConversionCase{"string_from_string", "deviceBrowserPort", "8080", true,
                       [](auto& m) { EXPECT_EQ(m.deviceBrowserPort, "8080"); }},
        ConversionCase{"string_from_integer", "deviceBrowserPort", 8080, true,
                       [](auto& m) { EXPECT_EQ(m.deviceBrowserPort, "8080"); }},
        ConversionCase{"string_from_float", "deviceBrowserPort", 2.5, true,
                       [](auto& m) { EXPECT_EQ(m.deviceBrowserPort, "2.5"); }},
        ConversionCase{"string_from_bool_fails", "deviceBrowserPort", false, false, nullptr},
        ConversionCase{"string_from_object_fails", "deviceBrowserPort", json::object(), false, nullptr},
        ConversionCase{"empty_string_is_present", "eventTrackingUri", "", true,
                       [](auto& m) { EXPECT_EQ(m.eventTrackingUri, ""); }},
        ConversionCase{"null_optional_is_absent", "eventTrackingUri", nullptr, true,
                       [](auto& m) { EXPECT_FALSE(m.eventTrackingUri.has_value()); }},
        ConversionCase{"string_list_with_a_bool_fails", "platformVersionBlacklist", json::array({"1", true}), false,
                       nullptr},
        ConversionCase{"string_list_from_string_fails", "platformVersionBlacklist", "13.3", false, nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tovik
