// The form document models: a full document, the two key renames, formConfig as an object or as JSON
// text, settings that are left out, values that fail the whole form, roots that are no form, and the
// answer state that a document must never fill.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "core/config/LogCapture.h"
#include "feedback/FeedbackDataModel.h"

namespace tovik {
namespace {

using nlohmann::json;
using testsupport::LogCapture;

// Maps feedback form documents with FeedbackDataModel and checks what comes out, what is logged
// and what is refused. Most cases start from the JSON fixture on disk, spoil or extend a copy of
// it, and map it through initWithDictionary or, as text, through initWithString. Two kinds of
// failure are kept apart: a formConfig that is no object at all costs just that part, while a
// wrong value inside any of the tested parts costs the whole form. The last cases go down to
// single questions and answers, where defaults and number conversion show.
constexpr const char* kMappingError = "Error generating config model : ";

// Binary mode hands the bytes over unchanged, which matters because the expected texts contain
// characters outside ASCII.
std::string fixtureText() {
    std::ifstream in(std::string(TOVIK_SOURCE_DIR) + "/tests/fixtures/feedback/full_form.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

json fixture() { return json::parse(fixtureText()); }

// What the colours and the unread settings of a mapped formConfig hold, for comparing two mappings.
json snapshot(const FeedbackFormConfigModel& c) {
    // The fallbacks keep absent settings comparable: a missing text becomes "-" and a missing JSON
    // value becomes null, so a setting mapped on one side and absent on the other makes the
    // snapshots differ.
    return {{"backgroundColor", c.backgroundColor.value_or("-")},
            {"fontColor", c.fontColor.value_or("-")},
            {"brand", c.brand.value_or("-")},
            {"triggerdelayseconds", c.triggerdelayseconds.value_or("-")},
            {"targetingdevicedesktop", c.targetingdevicedesktop},
            {"popupDelayEnabled", c.popupDelayEnabled},
            {"fbanimate", c.fbanimate},
            {"showBadge", c.showBadge},
            {"filterpages", c.filterpages.value_or(nullptr)},
            {"filterpagesInclude", c.filterpagesInclude.value_or(nullptr)},
            {"feedbackThrottles", c.feedbackThrottles.value_or(nullptr)},
            {"topics", c.topics.value_or(nullptr)}};
}

TEST(FeedbackDataModelTest, FullDocumentMapsEveryPartWithItsRenames) {
    LogCapture log;
    auto model = FeedbackDataModel::initWithString(fixtureText());
    ASSERT_TRUE(model);
    // A clean mapping must write no error line, so a part that was dropped with a logged failure
    // is noticed here before the single fields are read.
    EXPECT_EQ(log.count(kMappingError), 0u);
    ASSERT_TRUE(model->fb && model->meta);
    const auto& fb = *model->fb;
    EXPECT_EQ(fb.id, 4711);
    EXPECT_EQ(fb.feedbackId, "fb-4711");
    EXPECT_EQ(fb.siteKey, "site-key-1");
    EXPECT_EQ(fb.createdUserId, 17);
    EXPECT_TRUE(fb.enabled);
    EXPECT_FALSE(fb.deleted);
    EXPECT_EQ(fb.publishedVersion, 12);
    EXPECT_EQ(fb.logoPic, "https://feedback.tovik.com/static/logo.png");
    EXPECT_EQ(fb.feedbackTitle, "Tell us what you think — ÿour view");
    EXPECT_EQ(fb.epilogueText, "Thank you ✓");
    // "description" fills form_description; a key spelled form_description is not read.
    EXPECT_EQ(fb.form_description, "How the app does ~ according to its users?");

    ASSERT_TRUE(fb.formConfig);
    EXPECT_EQ(fb.formConfig->backgroundColor, "#F5F5F0");
    EXPECT_EQ(fb.formConfig->fontColor, "#1A2B3C");
    EXPECT_EQ(*fb.formConfig->filterpages, json::array({"/home", "/cart"}));
    EXPECT_EQ(*fb.formConfig->feedbackThrottles, json({{"perDay", 2}}));

    ASSERT_TRUE(fb.questions);
    const auto& questions = *fb.questions;
    ASSERT_EQ(questions.size(), 8u);
    const char* types[] = {"SCALED", "NPS", "DROP_DOWN", "OPENEND", "CHECKBOX", "CONTACT_INFO", "RADIO_BUTTON",
                           "SLIDER"};
    // Comparing by index pins the order as well as the types: questions keep the order of the
    // document's array.
    for (std::size_t i = 0; i < questions.size(); ++i) EXPECT_EQ(questions[i]->questionType, types[i]) << i;
    EXPECT_TRUE(questions[0]->required);
    EXPECT_TRUE(questions[0]->numeric);
    EXPECT_EQ(questions[0]->questionOrder, 1u);
    ASSERT_TRUE(questions[0]->answers);
    // The second answer has different numbers for value and displayOrder, 5 and 4, so a mix-up of
    // the two fields would show.
    EXPECT_EQ((*questions[0]->answers)[1]->value, 5u);
    EXPECT_EQ((*questions[0]->answers)[1]->displayOrder, 4u);
    EXPECT_TRUE((*questions[0]->answers)[1]->displayValue);
    EXPECT_EQ(questions[3]->questionLabel, "Your answer");
    EXPECT_EQ(questions[4]->parentAnswerId, "t-a");
    EXPECT_TRUE(questions[6]->hidden);
    // The last question has no answers in its model, which is an empty optional and not an empty
    // list; code that walks the answers has to test for it first.
    EXPECT_FALSE(questions[7]->answers);

    ASSERT_TRUE(fb.topics);
    ASSERT_EQ(fb.topics->size(), 2u);
    EXPECT_EQ((*fb.topics)[0]->topicAnswerId, "t-a");
    EXPECT_EQ((*fb.topics)[1]->topicOrder, 2u);
    ASSERT_TRUE((*fb.topics)[0]->questions);
    // Questions inside a topic are mapped by the same nesting as those of the form, each level
    // being an optional that must be tested before it is read.
    EXPECT_EQ((*(*fb.topics)[0]->questions)[0]->id, "tq-1");

    // "ext-info" fills ext_info; a key spelled ext_info is not read.
    ASSERT_TRUE(model->meta->ext_info && model->meta->info);
    EXPECT_EQ(model->meta->ext_info->submit, "Send");
    EXPECT_EQ(model->meta->ext_info->ok, "OK");
    EXPECT_EQ(model->meta->ext_info->poweredBy, "Powered by Tovik");
    EXPECT_EQ(model->meta->info->surveytitle, "Survey");
}

TEST(FeedbackDataModelTest, FormConfigAsJsonTextMapsLikeTheObject) {
    json asObject = fixture();
    json asText = asObject;
    // Only the copy is changed: its formConfig object is serialized into a string, so the two
    // documents differ in the form of that one value and the mapped results can be compared
    // directly.
    asText["fb"]["formConfig"] = asObject["fb"]["formConfig"].dump();
    auto fromObject = FeedbackDataModel::initWithDictionary(asObject);
    auto fromText = FeedbackDataModel::initWithDictionary(asText);
    ASSERT_TRUE(fromObject && fromObject->fb && fromObject->fb->formConfig);
    ASSERT_TRUE(fromText && fromText->fb && fromText->fb->formConfig);
    // Comparing snapshots covers colours, switches and raw JSON settings in one step, and a
    // mismatch prints both sides.
    EXPECT_EQ(snapshot(*fromText->fb->formConfig), snapshot(*fromObject->fb->formConfig));
}

// Here formConfig itself has the wrong shape: it is no object, and if it is text, the text does
// not parse to one. That is tolerated, in contrast to a proper object with a wrong value inside,
// which fails the form in the next test.
TEST(FeedbackDataModelTest, InvalidFormConfigIsLeftOutAndTheRestMaps) {
    const struct {
        const char* what;
        json value;
    } cases[] = {
        {"text that is not JSON", "{\"backgroundColor\": \"#FFFFFF\""},
        {"text holding an array", "[1, 2]"},
        {"a number", 7},
        {"an array", json::array({json::object()})},
        {"text holding a number", "12"},
        {"true", true},
    };
    for (const auto& c : cases) {
        json doc = fixture();
        doc["fb"]["formConfig"] = c.value;
        LogCapture log;
        auto model = FeedbackDataModel::initWithDictionary(doc);
        ASSERT_TRUE(model && model->fb) << c.what;
        EXPECT_FALSE(model->fb->formConfig) << c.what;
        // Exactly one line is expected, since the failure ends at formConfig and is not passed on
        // to the form or the document around it.
        EXPECT_EQ(log.count(kMappingError), 1u) << c.what;
        for (const auto& line : log.linesContaining(kMappingError)) EXPECT_EQ(line.level, spdlog::level::err);
        ASSERT_TRUE(model->fb->questions) << c.what;
        // The full count of 8 questions shows that mapping went on after the bad setting and lost
        // nothing that follows it.
        EXPECT_EQ(model->fb->questions->size(), 8u) << c.what;
        EXPECT_EQ(model->fb->feedbackTitle, "Tell us what you think — ÿour view") << c.what;
        EXPECT_TRUE(model->meta && model->meta->ext_info) << c.what;
    }
}

// A value that cannot be converted gives no form, wherever it sits: in an optional nested object too
// (the configuration document leaves such a section out instead; the form controller must not show a
// form that lost part of itself). Each failure is logged, except on the fetch path.
TEST(FeedbackDataModelTest, AValueThatCannotBeConvertedAnywhereGivesNoForm) {
    const struct {
        const char* what;
        // Each change leaves valid JSON behind and touches one value, so a refusal can come only
        // from the conversion of that value and not from parsing.
        std::function<void(json&)> spoil;
    } cases[] = {
        {"a colour of the wrong type", [](json& d) { d["fb"]["formConfig"] = {{"backgroundColor", true}}; }},
        {"text whose colour has the wrong type",
         [](json& d) { d["fb"]["formConfig"] = R"({"backgroundColor": ["#FFFFFF"]})"; }},
        {"an array setting that is not an array", [](json& d) { d["fb"]["formConfig"] = {{"filterpages", "/home"}}; }},
        {"an object setting that is not an object",
         [](json& d) { d["fb"]["formConfig"] = {{"feedbackThrottles", json::array()}}; }},
        {"a metadata text of the wrong type", [](json& d) { d["meta"]["ext-info"]["submit"] = json::array(); }},
        {"metadata info that is not an object", [](json& d) { d["meta"]["info"] = "info"; }},
        {"a form that is not an object", [](json& d) { d["fb"] = 5; }},
        {"a form title of the wrong type", [](json& d) { d["fb"]["feedbackTitle"] = json::object(); }},
        {"a question order below zero", [](json& d) { d["fb"]["questions"][1]["questionOrder"] = -2; }},
        {"an answer in a topic's question of the wrong type",
         [](json& d) { d["fb"]["topics"][0]["questions"][0]["answers"] = {{{"label", false}}}; }},
    };
    // Each spoiled document is mapped twice, first as a dictionary with logging on and then as
    // text inside a quiet scope. Both must refuse it; only the log lines differ.
    for (const auto& c : cases) {
        json doc = fixture();
        c.spoil(doc);
        {
            LogCapture log;
            ModelMappingError error;
            EXPECT_FALSE(FeedbackDataModel::initWithDictionary(doc, &error)) << c.what;
            // The caller's error object is filled as well as the log, so a caller can learn the
            // reason without reading log lines.
            EXPECT_FALSE(error.userInfo.empty()) << c.what;
            // At least one line is asked for and not an exact number, because the wrong values sit
            // at different depths and a failure may be logged at more than one level.
            EXPECT_GE(log.count(kMappingError), 1u) << c.what;
        }
        {
            LogCapture log;
            // The scope silences mapping errors until the end of this block. The capture is opened
            // before it, so a line that slipped through would be counted.
            ModelMapper::QuietScope quiet;  // as the fetch maps a form
            EXPECT_FALSE(FeedbackDataModel::initWithString(doc.dump())) << c.what;
            EXPECT_EQ(log.count(kMappingError), 0u) << c.what;
        }
    }
}

TEST(FeedbackDataModelTest, TextsThatHoldNoFormObjectGiveNoModel) {
    // The texts cover two reasons for refusal: valid JSON whose root is not an object, such as
    // "42" or an array around a form, and text that does not parse, such as the empty one, the one
    // with a missing closing brace and the one with broken UTF-8.
    const char* texts[] = {
        "[]", R"([{"fb": {}}])", "\"a form\"", "42", "null", "", "not json", R"({"fb": {"id": 1})",
        "{\"fb\": {\"name\": \"\xff\xfe\"}}",  // invalid UTF-8
    };
    for (const char* text : texts) {
        ModelMappingError error;
        EXPECT_FALSE(FeedbackDataModel::initWithString(text, &error)) << text;
        EXPECT_FALSE(error.userInfo.empty()) << text;
    }
}

TEST(FeedbackDataModelTest, MissingPartsAreLeftEmpty) {
    // An empty object is a valid root and gives a model without parts, unlike "[]" or "null",
    // which give no model. Callers must therefore test fb even when they hold a model.
    auto empty = FeedbackDataModel::initWithString("{}");
    ASSERT_TRUE(empty);
    EXPECT_FALSE(empty->fb);
    EXPECT_FALSE(empty->meta);

    // A question without a single key still maps. Texts such as id and questionType stay empty,
    // required is false and questionOrder is 0, so code that uses questions cannot count on an id
    // or a type being there.
    auto bare = FeedbackDataModel::initWithString(R"({"fb": {"questions": [{}]}})");
    ASSERT_TRUE(bare && bare->fb && bare->fb->questions);
    const auto& q = *(*bare->fb->questions)[0];
    EXPECT_FALSE(q.id);
    EXPECT_FALSE(q.questionType);
    EXPECT_FALSE(q.required);
    EXPECT_EQ(q.questionOrder, 0u);
    EXPECT_FALSE(bare->fb->formConfig);
}

TEST(FeedbackDataModelTest, ADocumentCannotPrefillTheAnswerState) {
    // These keys are spelled exactly like the fields that hold the user's answer state, so they
    // would fill them if the mapping read them.
    const json prefill = {{"selectedAnswerId", "a-5"},   {"markedAsInvalid", true}, {"okButtonText", "Yes"},
                          {"emailValid", true},          {"hideCancelButton", true}};
    // The five values cover text, array, object, number and boolean. None may fill answerText, and
    // none may make the mapping fail, because a key that is not read cannot have a wrong type.
    const json answerTexts[] = {"typed by the server", json::array({{{"id", "c-1"}, {"label", "Search"}}}),
                                {{"nested", {1, 2}}}, 42, true};
    for (const auto& answerText : answerTexts) {
        json doc = fixture();
        for (auto& q : doc["fb"]["questions"]) {
            // update merges the keys into the question and leaves the others as they were, so
            // every question stays mappable.
            q.update(prefill);
            q["answerText"] = answerText;
        }
        for (auto& q : doc["fb"]["topics"][0]["questions"]) {
            q.update(prefill);
            q["answerText"] = answerText;
        }
        auto model = FeedbackDataModel::initWithDictionary(doc);
        ASSERT_TRUE(model && model->fb && model->fb->questions) << answerText;
        // The vector is copied so that a topic's question can be appended without changing the
        // model; the copied pointers still refer to the model's own questions.
        std::vector<std::shared_ptr<FeedbackQuestionsModel>> all = *model->fb->questions;
        all.push_back((*(*model->fb->topics)[0]->questions)[0]);
        // Eight questions of the form plus the first one of the first topic make 9, which proves
        // that the loop below does not run over an empty list.
        ASSERT_EQ(all.size(), 9u);
        for (const auto& q : all) {
            EXPECT_FALSE(q->hasAnswer()) << answerText;
            EXPECT_FALSE(q->selectedAnswerId) << answerText;
            EXPECT_FALSE(q->markedAsInvalid);
            EXPECT_FALSE(q->okButtonText);
            EXPECT_FALSE(q->emailValid);
            EXPECT_FALSE(q->hideCancelButton);
        }
    }
}

// Numbers are cut towards zero before they are stored, so 2.9 gives 2 and -0.5 gives 0 and is
// accepted, while -1 is refused. true counts as 1, the largest 64-bit value survives without loss,
// and text is refused even when it spells a number.
TEST(FeedbackDataModelTest, UnsignedFieldsTakeOnlyNonNegativeNumbers) {
    const struct {
        json value;
        bool maps;
        std::uint64_t expected;
    } cases[] = {
        {3, true, 3},
        {2.9, true, 2},
        {true, true, 1},
        {json(18446744073709551615ull), true, 18446744073709551615ull},
        {-1, false, 0},
        {-0.5, true, 0},
        {"3", false, 0},
        {json::array({3}), false, 0},
    };
    for (const auto& c : cases) {
        LogCapture log;
        auto answer = FeedbackAnswersModel::initWithDictionary({{"id", "a"}, {"displayOrder", c.value}});
        // The answer model is the top of this mapping, so a refused value gives a null pointer for
        // the whole answer and not an answer with displayOrder 0.
        ASSERT_EQ(answer != nullptr, c.maps) << c.value;
        if (answer) {
            EXPECT_EQ(answer->displayOrder, c.expected) << c.value;
        } else {
            EXPECT_EQ(log.count(kMappingError), 1u) << c.value;
        }
    }
}

}  // namespace
}  // namespace tovik
