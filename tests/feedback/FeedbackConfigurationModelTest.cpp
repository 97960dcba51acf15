// The "feedbackConfig" section of the configuration document: its failure rule (a failing section is
// left out, the rest of the document stands), the all-optional instance, and how a form id text picks
// an instance.
#include <gtest/gtest.h>

#include <functional>
#include <limits>

#include "core/config/ConfigDocuments.h"
#include "core/config/ConfigurationModel.h"
#include "core/config/LogCapture.h"
#include "feedback/FeedbackFormId.h"

namespace tovik {
namespace {

using nlohmann::json;
using testsupport::LogCapture;
using testsupport::validConfigurationDocument;

// Runs altered copies of a valid configuration document through
// ConfigurationModel::initWithDictionary and reads back both the model and the log lines written
// on the way. The mapping cases share one pattern: take a fresh document, change its
// feedbackConfig section, map it, then look at the section and what surrounds it. The form id
// cases need no document and call the static functions of FeedbackFormId with plain values. Both
// halves meet in projectId, the number an instance carries and an id text is compared with.
constexpr const char* kMappingError = "Error generating config model : ";

TEST(FeedbackConfigurationModelTest, AFailingSectionIsLeftOutAndTheRestStands) {
    const struct {
        const char* what;
        std::function<void(json&)> change;
        std::size_t errorLines;  // one per model the failure passes through
    } cases[] = {
        {"no enabled", [](json& s) { s.erase("enabled"); }, 1},
        {"no repeatDaysAfterDecline", [](json& s) { s.erase("repeatDaysAfterDecline"); }, 1},
        {"no repeatDaysAfterSubmit", [](json& s) { s.erase("repeatDaysAfterSubmit"); }, 1},
        {"no instances", [](json& s) { s.erase("instances"); }, 1},
        {"instances not an array", [](json& s) { s["instances"] = {{"projectId", 1}}; }, 1},
        {"repeat days not a number", [](json& s) { s["repeatDaysAfterSubmit"] = "30"; }, 1},
        {"an instance whose address is not a string", [](json& s) { s["instances"][0]["datauri"] = {1}; }, 2},
        {"the section not an object", [](json& s) { s = "on"; }, 1},
    };
    for (const auto& c : cases) {
        // The document is built anew for each case because the change edits it in place; a shared
        // one would carry one case's damage into the next.
        json doc = validConfigurationDocument();
        // The section is handed over by reference, so a case can erase a key or replace the whole
        // object, as the last one does with the text "on".
        c.change(doc["feedbackConfig"]);
        LogCapture log;
        auto model = ConfigurationModel::initWithDictionary(doc);
        ASSERT_TRUE(model) << c.what;
        EXPECT_FALSE(model->feedbackConfig) << c.what;
        // A wrong datauri is logged twice, once for the instance that cannot be mapped and once
        // for the section that holds it. A failure in the section's own keys passes through one
        // model and gives one line.
        EXPECT_EQ(log.count(kMappingError), c.errorLines) << c.what;
        for (const auto& line : log.linesContaining(kMappingError)) EXPECT_EQ(line.level, spdlog::level::err);
        EXPECT_TRUE(model->baseConfig && model->replayConfig && model->behaviorConfig) << c.what;
        EXPECT_TRUE(model->isValidConfiguration()) << c.what;
    }
}

TEST(FeedbackConfigurationModelTest, InstancesMapInOrderAndAnEmptyOneHasNeitherAddressNorSwitch) {
    json doc = validConfigurationDocument();
    // The array holds one filled object and one empty object, so the size of 2 checked below also
    // shows that an empty instance is kept as an entry and not skipped.
    doc["feedbackConfig"]["instances"] = json::array(
        {{{"daysSinceLaunch", 3}, {"pageViews", 9}, {"projectId", 42}, {"mid", "form-42"},
          {"datauri", "https://feedback.tovik.com/feedback/form"}, {"posturi", "https://feedback.tovik.com/submit-feedback"},
          {"targetingnativeios", true}, {"disabled", false}},
         json::object()});
    auto model = ConfigurationModel::initWithDictionary(doc);
    ASSERT_TRUE(model && model->feedbackConfig && model->feedbackConfig->instances);
    const auto& instances = *model->feedbackConfig->instances;
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0]->projectId, 42);
    EXPECT_EQ(instances[0]->pageViews, 9);
    EXPECT_EQ(instances[0]->mid, "form-42");
    EXPECT_EQ(instances[0]->posturi, "https://feedback.tovik.com/submit-feedback");
    EXPECT_TRUE(instances[0]->targetingnativeios);

    // An absent number reads as 0 and an absent switch as false, while absent texts stay empty
    // optionals. A projectId of 0 therefore does not tell whether the document named one.
    const auto& empty = *instances[1];
    EXPECT_EQ(empty.projectId, 0);
    EXPECT_FALSE(empty.targetingnativeios);
    EXPECT_FALSE(empty.disabled);
    EXPECT_FALSE(empty.mid || empty.datauri || empty.posturi);
    for (const char* key : {"daysSinceLaunch", "pageViews", "projectId", "mid", "datauri", "posturi",
                            "targetingnativeios", "disabled"})
        EXPECT_TRUE(FeedbackInstancesConfigurationModel::propertyIsOptional(key)) << key;
    for (const char* key : {"enabled", "repeatDaysAfterDecline", "repeatDaysAfterSubmit", "instances"})
        EXPECT_FALSE(FeedbackConfigurationModel::propertyIsOptional(key)) << key;
}

// The rule: skip leading white space, take at most one sign, read digits up to the first other
// character, and clamp to the 32-bit range. "12abc" gives 12 and "3.9" gives 3. With no digit
// directly after the sign the result is 0, so "+-3" and "- 3" both give 0.
TEST(FeedbackFormIdTest, IntValueFollowsThePlatformRule) {
    constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"42", 42},
        {"  \t\n42", 42},
        {"\xC2\xA0\xE3\x80\x80" "7", 7},  // no-break space and ideographic space
        {"+15", 15},
        {"-1", -1},
        {"12abc", 12},
        {"3.9", 3},
        {"0042", 42},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"+-3", 0},
        {"- 3", 0},
        {"x12", 0},
        {"2147483647", kMax},
        {"2147483648", kMax},
        {"99999999999999999999", kMax},
        {"-2147483648", kMin},
        {"-2147483649", kMin},
        {"-99999999999999999999", kMin},
    };
    for (const auto& c : cases) EXPECT_EQ(FeedbackFormId::intValue(c.text), c.value) << '"' << c.text << '"';
}

// The text is first reduced to 32 bits and then widened with its sign for the comparison. "-1"
// stays -1 and does not become 4294967295, and "99999999999" is clamped to 2147483647, so it
// matches that id and not the number it spells. A text without digits matches project id 0.
TEST(FeedbackFormIdTest, ProjectIdIsComparedWithTheWidenedValue) {
    EXPECT_TRUE(FeedbackFormId::matchesProjectId("-1", -1));
    EXPECT_FALSE(FeedbackFormId::matchesProjectId("-1", 4294967295LL));
    EXPECT_TRUE(FeedbackFormId::matchesProjectId("not a number", 0));
    EXPECT_TRUE(FeedbackFormId::matchesProjectId("99999999999", 2147483647LL));
    EXPECT_FALSE(FeedbackFormId::matchesProjectId("99999999999", 99999999999LL));
}

}  // namespace
}  // namespace tovik
