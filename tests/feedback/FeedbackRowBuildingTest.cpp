// The form controller's rows: which questions get rows and in which order (hidden questions, single-
// answer drop-downs, ratings held back behind the topic questions, unknown types), the form's own
// rows and their texts, the thank-you page, topic selection through the drop-down, and the cell
// identifier of every row type.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "FeedbackFormTestSupport.h"
#include "feedback/BaseFeedbackFormCell.h"
#include "feedback/FeedbackFormDropDownCell.h"

namespace tovik {
namespace {

using formtest::answers;
using formtest::controllerWith;
using formtest::formFrom;
using formtest::meta;
using formtest::question;
using formtest::rowNames;
using nlohmann::json;
using Names = std::vector<std::string>;

// Reads the fixture byte for byte; binary mode keeps line endings as they are. A missing file is
// not reported here but gives an empty text, so a test that fails to get a form from it may only
// lack the file.
std::string fixtureText() {
    std::ifstream in(std::string(TOVIK_SOURCE_DIR) + "/tests/fixtures/feedback/full_form.json", std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// One document and the rows it must give. The form's own rows carry no id and so appear under
// their type, while questions appear under their id. The name also becomes the test's name, so it
// must be made of letters and digits and be unique in the suite.
struct RowCase {
    const char* name;
    json fb;  // the document's "fb"; null leaves it out
    Names rows;
};

// The answer id is what the drop-down question stores once this topic is chosen; the order is the
// number by which the picker looks the topic up, counted from 0 there.
json topic(const std::string& answerId, std::uint64_t order, json questions) {
    return {{"topicAnswerId", answerId}, {"topicText", "Topic " + answerId}, {"topicOrder", order}, {"questions", questions}};
}

class RowBuilding : public ::testing::TestWithParam<RowCase> {};

// No choice is made in these cases, so topic questions can appear only where the controller
// selects a topic by itself. That happens when the document has exactly one.
TEST_P(RowBuilding, RowsInDisplayOrder) {
    const auto& c = GetParam();
    json document = {{"meta", meta()}};
    if (!c.fb.is_null()) document["fb"] = c.fb;
    auto form = formFrom(document);
    ASSERT_TRUE(form);
    auto controller = controllerWith(form);
    EXPECT_EQ(rowNames(*controller), c.rows);
    // The two lists run in parallel, one cell identifier for each row, so a row without its
    // identifier would shift the cells of all rows after it.
    ASSERT_EQ(controller->allQuestions().size(), controller->typesArray().size());
}

// It needs two answers, because a drop-down with a single answer gets no row and could not hold
// any rating back.
const json kDropFirst = question("dd", "DROP_DOWN", {{"questionOrder", 1}, {"answers", answers({"a1", "a2"})}});

// Rows keep the document's order: in the order-three case the drop-down stays ahead of a rating of
// order 2. A drop-down of order 1 or 2 holds back main ratings of a higher order. With order 2,
// "s2" stays in place while "s3" moves behind "txt". Open questions are not held back, nor is the
// rating "t2" inside a topic. In the legend case two topics leave none selected, so "tq" has no
// row but still brings the legend. In the last case the only topic is selected, and its question
// gets a row although marked hidden.
INSTANTIATE_TEST_SUITE_P(
    Forms, RowBuilding,
    ::testing::Values(
        RowCase{"NoForm", nullptr, {"IMAGE", "SUBMIT", "POWERED_BY_TOVIK"}},
        RowCase{"TitleAndPrologueWhenNotEmpty",
                {{"feedbackTitle", "T"}, {"prologueText", ""}, {"questions", json::array({question("q", "OPENEND")})}},
                {"IMAGE", "TITLE", "q", "SUBMIT", "POWERED_BY_TOVIK"}},
        RowCase{"LegendForARequiredQuestionEvenHiddenOrInATopic",
                {{"questions", json::array({question("q", "OPENEND")})},
                 {"topics", json::array({topic("t1", 1, json::array({question("tq", "NPS", {{"required", true}})})),
                                         topic("t2", 2, json::array())})}},
                {"IMAGE", "REQUIRED_FIELDS", "q", "SUBMIT", "POWERED_BY_TOVIK"}},
        RowCase{"HiddenSingleAnswerDropDownAndUnknownTypeGetNoRow",
                {{"questions", json::array({question("h", "OPENEND", {{"hidden", true}}),
                                            question("one", "DROP_DOWN", {{"answers", answers({"a"})}}),
                                            question("new", "SLIDER"), question("q", "CONTACT_INFO")})}},
                {"IMAGE", "q", "SUBMIT", "POWERED_BY_TOVIK"}},
        RowCase{"RatingsAfterAnOrderOneDropDownWaitBehindTheTopic",
                {{"questions", json::array({kDropFirst, question("nps", "NPS", {{"questionOrder", 2}}),
                                            question("txt", "OPENEND", {{"questionOrder", 3}})})},
                 {"topics", json::array({topic("a1", 1, json::array({question("t1", "OPENEND"), question("t2", "SCALED")}))})}},
                {"IMAGE", "dd", "txt", "t1", "t2", "nps", "SUBMIT", "POWERED_BY_TOVIK"}},
        RowCase{"AnOrderThreeDropDownHoldsNothingBack",
                {{"questions", json::array({question("dd", "DROP_DOWN", {{"questionOrder", 3}, {"answers", answers({"a1", "a2"})}}),
                                            question("nps", "NPS", {{"questionOrder", 2}}),
                                            question("star", "SCALED", {{"questionOrder", 4}})})}},
                {"IMAGE", "dd", "nps", "star", "SUBMIT", "POWERED_BY_TOVIK"}},
        RowCase{"AnOrderTwoDropDownHoldsBackFromThree",
                {{"questions", json::array({question("dd", "DROP_DOWN", {{"questionOrder", 2}, {"answers", answers({"a1", "a2"})}}),
                                            question("s2", "SCALED", {{"questionOrder", 2}}),
                                            question("s3", "SCALED", {{"questionOrder", 3}}),
                                            question("txt", "OPENEND", {{"questionOrder", 4}})})}},
                {"IMAGE", "dd", "s2", "txt", "s3", "SUBMIT", "POWERED_BY_TOVIK"}},
        RowCase{"OneTopicIsSelectedWithoutAChoice",
                {{"questions", json::array({question("q", "OPENEND")})},
                 {"topics", json::array({topic("only", 1, json::array({question("tq", "CHECKBOX", {{"hidden", true}})}))})}},
                {"IMAGE", "q", "tq", "SUBMIT", "POWERED_BY_TOVIK"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FeedbackRowBuildingTest, FullDocumentRowsAndTheTextsOfTheFormsOwnRows) {
    auto form = FeedbackDataModel::initWithString(fixtureText());
    ASSERT_TRUE(form);
    auto controller = controllerWith(form);
    // Four of the form's own rows come first, so the questions start at row 4. There are six of
    // them, up to row 9, which puts SUBMIT at 10 and the closing row at 11. The indexes used below
    // rest on this count.
    EXPECT_EQ(rowNames(*controller), (Names{"IMAGE", "TITLE", "SUB_TITLE", "REQUIRED_FIELDS", "q-rate", "q-nps", "q-topic",
                                            "q-text", "q-check", "q-mail", "SUBMIT", "POWERED_BY_TOVIK"}));
    const auto& rows = controller->allQuestions();
    EXPECT_EQ(rows[0]->questionText, "https://feedback.tovik.com/static/logo.png");
    EXPECT_FALSE(rows[0]->hideCancelButton);
    EXPECT_EQ(rows[1]->questionText, form->fb->feedbackTitle);
    EXPECT_EQ(rows[2]->questionText, form->fb->prologueText);
    EXPECT_EQ(rows[10]->questionText, "Send");
    EXPECT_EQ(rows[11]->questionText, "Powered by Tovik");
    // The rows are the document's own question objects, so the answers stay in the document.
    EXPECT_EQ(rows[4], (*form->fb->questions)[0]);
    // Index 2 in the document is "q-topic", which stands at row 6 of the controller: question
    // indexes and row indexes differ by the four leading rows.
    EXPECT_EQ(controller->dropDownModel(), (*form->fb->questions)[2]);

    const auto at = [&](std::size_t i) { return controller->cellIdentifierForIndex(i); };
    EXPECT_EQ(at(0), "FeedbackFormImageCell");
    EXPECT_EQ(at(3), "FeedbackFormRequiredFieldsCell");
    EXPECT_EQ(at(4), "FeedbackFormStarRateCell");
    EXPECT_EQ(at(9), "FeedbackFormEmailCell");
    EXPECT_EQ(at(11), "FeedbackFormPoweredByTovikCell");
}

TEST(FeedbackRowBuildingTest, ThankYouPageHasTheLogoWithoutCloseButtonAndTheEpilogue) {
    auto form = FeedbackDataModel::initWithString(fixtureText());
    auto controller = controllerWith(form);
    // The page replaces both lists instead of adding to them, so no question or submit row is
    // left. The epilogue travels in the row's questionText and the button label in its
    // okButtonText.
    controller->showThankYouPage();
    EXPECT_EQ(rowNames(*controller), (Names{"IMAGE", "THANK_YOU"}));
    EXPECT_TRUE(controller->allQuestions()[0]->hideCancelButton);
    EXPECT_EQ(controller->allQuestions()[1]->questionText, "Thank you ✓");
    EXPECT_EQ(controller->allQuestions()[1]->okButtonText, "OK");
    EXPECT_EQ(controller->typesArray(), (Names{"FeedbackFormImageCell", "FeedbackFormThankYouCell"}));
}

// The topic question's cell asks the controller for topics and reports the picker row.
class DropDownTopics : public ::testing::Test {
protected:
    // There are two drop-downs, and the later one is the topic question. The topic ids "ta" and
    // "tb" differ on purpose from its answer ids "a1" and "a2", so a picker that listed the
    // answers instead of the topics would be noticed. With two topics none is selected at the
    // start. The cell is set up as a loaded one would be, with awakeFromNib first and then the
    // delegate; each test adds the question last.
    void SetUp() override {
        json fb = {{"questions", json::array({question("first", "DROP_DOWN", {{"answers", answers({"x", "y"})}}),
                                              question("dd", "DROP_DOWN", {{"answers", answers({"a1", "a2"})}}),
                                              question("q", "OPENEND")})},
                   {"topics", json::array({topic("ta", 0, json::array({question("ta-q", "OPENEND")})),
                                           topic("tb", 1, json::array({question("tb-q", "SCALED")}))})}};
        form = formFrom({{"fb", fb}, {"meta", meta()}});
        controller = controllerWith(form);
        cell = std::make_shared<FeedbackFormDropDownCell>();
        cell->awakeFromNib();
        cell->setFeedbackDelegate(controller);
    }
    // Gives the document's own question object, so a check on it sees what the cell has written
    // into the form.
    std::shared_ptr<FeedbackQuestionsModel> main(std::size_t i) { return (*form->fb->questions)[i]; }

    std::shared_ptr<FeedbackDataModel> form;
    std::shared_ptr<FeedbackContainerViewController> controller;
    std::shared_ptr<FeedbackFormDropDownCell> cell;
};

TEST_F(DropDownTopics, OnlyTheLaterDropDownSelectsTopics) {
    EXPECT_EQ(controller->dropDownModel(), main(1));
    cell->setQuestion(main(0));
    EXPECT_EQ(cell->titleForPickerOptionAtIndex(1), "Label x");  // its own answers
    // Row 1 is the first real answer, as row 0 is "Choose...". The choice belongs to an ordinary
    // question, so it must neither select a topic nor change the rows.
    cell->pickerViewDidSelectRow(*cell->picker, 1, 0);
    EXPECT_EQ(controller->selectedTopic(), nullptr);
    EXPECT_EQ(rowNames(*controller), (Names{"IMAGE", "first", "dd", "q", "SUBMIT", "POWERED_BY_TOVIK"}));
}

// Follows one choice all the way: the cell writes it into the question, the controller takes the
// topic from it and rebuilds the rows. It then goes back to row 0 and expects each of these to be
// undone.
TEST_F(DropDownTopics, ChoosingATopicShowsItsQuestionsAndChooseClearsIt) {
    cell->setQuestion(main(1));
    EXPECT_EQ(cell->titleForPickerOptionAtIndex(0), "Choose...");
    EXPECT_EQ(cell->titleForPickerOptionAtIndex(2), "Topic tb");  // topicForOrder(1)
    // Row 0 is "Choose...", so row 2 stands for topic order 1, "tb". The question keeps the
    // topic's id as its answer and the topic's text as its answer string; its own answers "a1" and
    // "a2" play no part.
    cell->pickerViewDidSelectRow(*cell->picker, 2, 0);
    EXPECT_EQ(main(1)->selectedAnswerId, "tb");
    EXPECT_EQ(*main(1)->answerString(), "Topic tb");
    ASSERT_TRUE(controller->selectedTopic());
    EXPECT_EQ(controller->selectedTopic()->topicAnswerId, "tb");
    // The topic's question comes after the main questions and before the submit row. It is a
    // rating, yet it shows as soon as its topic is chosen.
    EXPECT_EQ(rowNames(*controller), (Names{"IMAGE", "first", "dd", "q", "tb-q", "SUBMIT", "POWERED_BY_TOVIK"}));

    // Clearing has to remove the stored id as well as the selected topic. If the id stayed, the
    // question would still count as answered while the field shows "Choose...".
    cell->pickerViewDidSelectRow(*cell->picker, 0, 0);
    EXPECT_FALSE(main(1)->selectedAnswerId);
    EXPECT_FALSE(main(1)->hasAnswer());
    EXPECT_EQ(cell->textField->text(), "Choose...");
    EXPECT_EQ(controller->selectedTopic(), nullptr);
    EXPECT_EQ(rowNames(*controller), (Names{"IMAGE", "first", "dd", "q", "SUBMIT", "POWERED_BY_TOVIK"}));
}

// CHECKBOX and RADIO_BUTTON share one cell. The lookup is exact and case-sensitive: "scaled" is as
// unknown as "SLIDER", and both give none instead of a default cell. A new row type needs an entry
// in this table too.
TEST(FeedbackRowBuildingTest, CellIdentifierOfEveryRowType) {
    const std::vector<std::pair<std::string, std::string>> table = {
        {"SCALED", "FeedbackFormStarRateCell"},          {"NPS", "FeedbackFormNumberRatingCell"},
        {"DROP_DOWN", "FeedbackFormDropDownCell"},       {"OPENEND", "FeedbackFormLongTextCell"},
        {"CHECKBOX", "FeedbackFormMultiSelectCell"},     {"CONTACT_INFO", "FeedbackFormEmailCell"},
        {"RADIO_BUTTON", "FeedbackFormMultiSelectCell"}, {"IMAGE", "FeedbackFormImageCell"},
        {"TITLE", "FeedbackFormTitleCell"},              {"SUBMIT", "FeedbackFormSubmitCell"},
        {"POWERED_BY_TOVIK", "FeedbackFormPoweredByTovikCell"}, {"SUB_TITLE", "FeedbackFormSubTitleCell"},
        {"THANK_YOU", "FeedbackFormThankYouCell"},       {"REQUIRED_FIELDS", "FeedbackFormRequiredFieldsCell"}};
    for (const auto& [type, identifier] : table) EXPECT_EQ(FeedbackContainerViewController::cellIdentifierForType(type), identifier) << type;
    EXPECT_FALSE(FeedbackContainerViewController::cellIdentifierForType("SLIDER"));
    EXPECT_FALSE(FeedbackContainerViewController::cellIdentifierForType("scaled"));
}

TEST(FeedbackRowBuildingTest, ColoursFromHexText) {
    using platform::Color;
    // The digits after "#" are read as one hexadecimal number up to the first character that is
    // not a digit, and red, green and blue are taken from its bytes. "#12zz" therefore gives
    // 0x000012, a blue of 18 and not a red. "#" alone reads as zero, which is black, while an
    // empty or absent text gives no colour at all, so the two must stay distinct.
    const std::vector<std::pair<std::optional<std::string>, std::optional<Color>>> table = {
        {"#FF8000", Color::fromBytes(255, 128, 0)}, {"#1a2b3c", Color::fromBytes(26, 43, 60)},
        {"#12zz", Color::fromBytes(0, 0, 0x12)},    {"#", Color::fromBytes(0, 0, 0)},
        {"", std::nullopt},                          {std::nullopt, std::nullopt}};
    for (const auto& [text, colour] : table) EXPECT_EQ(FeedbackContainerViewController::colorFromHexString(text), colour) << text.value_or("none");
}

}  // namespace
}  // namespace tovik
