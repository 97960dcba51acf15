// Answer validation: the rule of each question type (required and optional, empty and answered),
// the marks it sets and clears and what the cells see of them, the e-mail rule with its top-level
// parts, the responses each type adds and the submission body.
#include <gtest/gtest.h>

#include "FeedbackFormTestSupport.h"
#include "core/SessionManager.h"
#include "core/config/LogCapture.h"
#include "feedback/FeedbackFormEmailCell.h"
#include "feedback/FeedbackFormLongTextCell.h"
#include "feedback/FeedbackFormStarRateCell.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/foundation/RegularExpression.h"

namespace tovik {
namespace {

using formtest::answers;
using formtest::controllerWith;
using formtest::formFrom;
using formtest::meta;
using formtest::question;
using nlohmann::json;

// One question of a type in a form of its own; `answer` sets its state as the cells would.
struct RuleCase {
    // Becomes the last part of the test's name, so each value must be unique and hold only
    // letters, digits or underscores, as the test library demands.
    const char* name;
    const char* type;
    bool required;
    // Runs on the mapped question once the controller exists and before the evaluation, so the
    // controller has to read the answer from the shared question.
    std::function<void(FeedbackQuestionsModel&)> answer;
    bool valid;
    // Entries expected in the body's "responses" array. It is checked for invalid forms too: an
    // empty required star question still counts 1, an empty checkbox question 0, two chosen boxes
    // 2.
    std::size_t responses;
};

void noAnswer(FeedbackQuestionsModel&) {}
// Stores one string, the form of answer that stars, scores, text and e-mail questions use here;
// checkbox questions store a vector of chosen answers in the same field.
void text(FeedbackQuestionsModel& q, const std::string& t) { q.answerText = t; }
// Needs a question with at least two answers, as neither the pointer nor the indexes are checked;
// the form built for the rule cases gives every type three.
void chooseFirstTwo(FeedbackQuestionsModel& q) { q.answerText = std::vector{(*q.answers)[0], (*q.answers)[1]}; }
// Sets the text and the address flag together, since no cell takes part here to keep the flag in
// step with the text.
void email(FeedbackQuestionsModel& q, const std::string& t) {
    q.answerText = t;
    q.emailValid = FeedbackFormEmailCell::isValidEmail(t);
}

class Rules : public ::testing::TestWithParam<RuleCase> {};

// Builds one form for each case, answers its question, plants an old mark and evaluates. The mark
// is set beforehand, so the last check shows only that an invalid question keeps it; that a submit
// sets marks is tested with the cells further down.
TEST_P(Rules, ValidityResponsesAndMarks) {
    const auto& c = GetParam();
    // The three answers are given to every type, also to those whose cases never choose one, so
    // that a single form serves the whole table.
    auto form = formFrom({{"fb", {{"questions", json::array({question("q", c.type, {{"required", c.required},
                                                                                   {"answers", answers({"a", "b", "c"})}})})}}},
                          {"meta", meta()}});
    auto controller = controllerWith(form);
    // The same object the controller evaluates, not a copy: the answer set through it reaches the
    // evaluation, and the invalid list is compared with this very pointer.
    auto q = (*form->fb->questions)[0];
    c.answer(*q);
    q->markedAsInvalid = true;  // a mark left by an earlier submit

    auto evaluation = controller->evaluateAnswers();
    EXPECT_EQ(evaluation.valid, c.valid);
    EXPECT_EQ(evaluation.body["responses"].size(), c.responses);
    // The valid branch says nothing of the mark, because whether it is cleared depends on the type
    // and the answer; the test after the table covers that.
    if (c.valid) {
        EXPECT_TRUE(evaluation.invalid.empty());
    } else {
        // Stops the test when the size differs, since the next line reads the first element.
        ASSERT_EQ(evaluation.invalid.size(), 1u);
        EXPECT_EQ(evaluation.invalid[0], q);
        EXPECT_TRUE(q->markedAsInvalid);  // an invalid question keeps its mark
    }
}

// Each row runs as a test of its own, for example
// EveryType/Rules.ValidityResponsesAndMarks/OptionalEmailNoAddress. That row shows that optional
// excuses only an empty field: "jamie@example" has no dot after the at sign, so the form is
// invalid, yet the answer still adds one response.
INSTANTIATE_TEST_SUITE_P(
    EveryType, Rules,
    ::testing::Values(
        RuleCase{"RequiredStarsEmpty", "SCALED", true, noAnswer, false, 1},
        RuleCase{"RequiredStarsAnswered", "SCALED", true, [](auto& q) { text(q, "4"); }, true, 1},
        RuleCase{"OptionalScoreEmpty", "NPS", false, noAnswer, true, 1},
        RuleCase{"RequiredScoreEmpty", "NPS", true, noAnswer, false, 1},
        RuleCase{"RequiredTextEmpty", "OPENEND", true, noAnswer, false, 1},
        RuleCase{"RequiredTextAnswered", "OPENEND", true, [](auto& q) { text(q, "fine"); }, true, 1},
        RuleCase{"RequiredDropDownEmpty", "DROP_DOWN", true, noAnswer, false, 1},
        RuleCase{"RequiredCheckboxesEmpty", "CHECKBOX", true, noAnswer, false, 0},
        RuleCase{"RequiredCheckboxesTwoChosen", "CHECKBOX", true, chooseFirstTwo, true, 2},
        RuleCase{"OptionalCheckboxesEmpty", "CHECKBOX", false, noAnswer, true, 0},
        RuleCase{"RequiredRadioEmpty", "RADIO_BUTTON", true, noAnswer, false, 0},
        RuleCase{"RequiredEmailEmpty", "CONTACT_INFO", true, noAnswer, false, 1},
        RuleCase{"OptionalEmailEmpty", "CONTACT_INFO", false, noAnswer, true, 1},
        RuleCase{"OptionalEmailNoAddress", "CONTACT_INFO", false, [](auto& q) { email(q, "jamie@example"); }, false, 1},
        RuleCase{"RequiredEmailAddress", "CONTACT_INFO", true, [](auto& q) { email(q, "jamie@example.com"); }, true, 1}),
    [](const auto& info) { return std::string(info.param.name); });

// Puts three optional questions in one valid form, which shows that a mark left on a question does
// not by itself make the form invalid.
TEST(FeedbackValidationTest, MarksAreClearedOnlyWhereTheRulesClearThem) {
    // A valid optional e-mail left empty keeps an old mark (its address flag is NO); an answered
    // checkbox question loses it; an unanswered optional checkbox question keeps it.
    auto form = formFrom({{"fb", {{"questions", json::array({question("mail", "CONTACT_INFO"),
                                                             question("boxes", "CHECKBOX", {{"answers", answers({"a", "b"})}}),
                                                             question("empty-boxes", "CHECKBOX", {{"answers", answers({"a"})}})})}}}});
    auto controller = controllerWith(form);
    const auto& qs = *form->fb->questions;
    for (const auto& q : qs) q->markedAsInvalid = true;
    qs[1]->answerText = std::vector{(*qs[1]->answers)[1]};
    EXPECT_TRUE(controller->evaluateAnswers().valid);
    EXPECT_TRUE(qs[0]->markedAsInvalid);
    EXPECT_FALSE(qs[1]->markedAsInvalid);
    EXPECT_TRUE(qs[2]->markedAsInvalid);
}

TEST(FeedbackValidationTest, InvalidAnswersAreMarkedAndTheCellsSeeTheMark) {
    auto form = formFrom({{"fb", {{"questions", json::array({question("stars", "SCALED", {{"required", true}, {"answers", answers({"s1", "s2", "s3"})}}),
                                                             question("mail", "CONTACT_INFO", {{"required", true}}),
                                                             question("text", "OPENEND")})}}}});
    auto controller = controllerWith(form);
    const auto& qs = *form->fb->questions;
    auto stars = std::make_shared<FeedbackFormStarRateCell>();
    stars->awakeFromNib();
    // The cell gets the question the controller also holds, while the controller is never handed
    // the cell. The colour changes checked below therefore have to travel through the shared
    // question.
    stars->setQuestion(qs[0]);
    auto mail = std::make_shared<FeedbackFormEmailCell>();
    mail->awakeFromNib();
    mail->setQuestion(qs[1]);
    // The colour before any submit, so that the red found later can be put down to the validation.
    EXPECT_EQ(stars->questionTitleLabel->textColor, BaseFeedbackFormCell::defaultFontColor());

    controller->validateAnswers(false);
    EXPECT_TRUE(qs[0]->markedAsInvalid);
    EXPECT_TRUE(qs[1]->markedAsInvalid);
    EXPECT_FALSE(qs[2]->markedAsInvalid);
    EXPECT_EQ(stars->questionTitleLabel->textColor, platform::Color::systemRedColor());
    // The empty required e-mail: its label red, the address message still invisible.
    EXPECT_EQ(mail->questionLabel->textColor, platform::Color::systemRedColor());
    EXPECT_EQ(mail->emailStatusLabel->textColor, platform::Color::clearColor());

    // Answered, the next submit clears the marks; the e-mail's message shows red for a non-address.
    stars->starButtonTapped(stars->starButtons[2]);
    mail->textfield->setText("not an address");
    // Called by hand after the text is set, so that the cell takes in the new text without
    // depending on the field to report the change.
    mail->textfieldDidChange();
    controller->validateAnswers(false);
    EXPECT_FALSE(qs[0]->markedAsInvalid);
    EXPECT_EQ(stars->questionTitleLabel->textColor, BaseFeedbackFormCell::defaultFontColor());
    // The question stays marked, but the red moves: an empty required field colours the question
    // label, while a filled field without an address colours the status message and gives the
    // label its default colour back.
    EXPECT_TRUE(qs[1]->markedAsInvalid);
    EXPECT_EQ(mail->questionLabel->textColor, BaseFeedbackFormCell::defaultFontColor());
    EXPECT_EQ(mail->emailStatusLabel->textColor, platform::Color::systemRedColor());
}

TEST(FeedbackValidationTest, SubmissionBodyAndResponsesPerType) {
    auto form = formFrom(
        {{"fb", {{"feedbackId", "mid-7"}, {"siteKey", "site-key"}, {"publishedVersion", 12},
                 {"questions", json::array({question("stars", "SCALED", {{"answers", answers({"s1", "s2", "s3"})}}),
                                            question("score", "NPS"),
                                            question("boxes", "CHECKBOX", {{"required", true}, {"answers", answers({"c1", "c2", "c3"})}}),
                                            question("mail", "CONTACT_INFO")})}}},
         {"meta", meta()}});
    auto controller = controllerWith(form);
    const auto& qs = *form->fb->questions;
    qs[0]->selectedAnswerId = "s3";
    qs[0]->answerText = std::string("3");
    // Chosen in the order c3, c1, against the order of the question's list, so the expected
    // responses show that the order of choosing is kept.
    qs[2]->answerText = std::vector{(*qs[2]->answers)[2], (*qs[2]->answers)[0]};
    email(*qs[3], "a.b@c.de");

    auto evaluation = controller->evaluateAnswers();
    ASSERT_TRUE(evaluation.valid);
    // Four questions give five entries: one each for stars, score and mail, and two for the boxes.
    // The comparison is exact, so the unanswered score must lack the "answerId" and "answerText"
    // keys altogether; a null value would fail.
    const json expectedResponses = json::array({
        {{"answerId", "s3"}, {"questionId", "stars"}, {"questionText", "Question stars"}, {"required", false}, {"answerText", "3"}},
        {{"questionId", "score"}, {"questionText", "Question score"}, {"required", false}},
        {{"answerId", "c3"}, {"questionId", "boxes"}, {"questionText", "Question boxes"}, {"required", true}, {"answerText", "Label c3"}},
        {{"answerId", "c1"}, {"questionId", "boxes"}, {"questionText", "Question boxes"}, {"required", true}, {"answerText", "Label c1"}},
        {{"questionId", "mail"}, {"questionText", "Question mail"}, {"required", false}, {"answerText", "a.b@c.de"}}});
    EXPECT_EQ(evaluation.body["responses"], expectedResponses);
    EXPECT_EQ(evaluation.body["siteKey"], "site-key");
    // The form's "feedbackId" is sent under the key "mid".
    EXPECT_EQ(evaluation.body["mid"], "mid-7");
    EXPECT_EQ(evaluation.body["url"], "FeedbackContainerViewController");
    EXPECT_EQ(evaluation.body["version"], 12);
    EXPECT_EQ(evaluation.body["libraryName"], "iOS");
    // Without a current session the body names none.
    if (!SessionManager::sharedManager().currentSession()) {
        EXPECT_FALSE(evaluation.body.contains("globalId"));
        EXPECT_FALSE(evaluation.body.contains("sessionId"));
    }
}

// The byte 0xFF never occurs in UTF-8, so the JSON library refuses to write the answer out. The
// controller has to turn that failure into one logged error and return to a state from which a
// submit is possible.
TEST(FeedbackValidationTest, AnswersThatCannotBeSerialisedAreLoggedAndNotSent) {
    auto form = formFrom({{"fb", {{"questions", json::array({question("text", "OPENEND")})}}}});
    auto controller = controllerWith(form);
    (*form->fb->questions)[0]->answerText = std::string("broken \xFF text");  // not UTF-8
    // Has to exist before the submit, or the error line would be missed.
    testsupport::LogCapture log;
    controller->validateAnswers(true);
    std::size_t errors = 0;
    // Adds 1 for a line with this message at error level and 0 for the same message at another
    // level; unrelated lines are skipped.
    for (const auto& line : log.lines())
        if (line.text.find("Feedback not submitted: the answers could not be serialised") != std::string::npos)
            errors += line.level == spdlog::level::err;
    EXPECT_EQ(errors, 1u);
    EXPECT_FALSE(controller->isSubmitting());  // nothing in flight: the form stays and can be sent again
    EXPECT_FALSE(controller->shouldShowThankYou());
}

TEST(FeedbackValidationTest, EmailRuleWithItsTopLevelParts) {
    // The rows around the last part fix its length: "cd" and "info" pass, while "c" with one
    // letter and "museum" with six fail. Doubled dots before it are accepted, as in "a@b-c..de".
    const std::vector<std::pair<std::string, bool>> table = {
        {"jamie@example.com", true},     {"j.a_m%i+e-1@sub.example.co", true}, {"a@b.cd", true},
        {"a@b.info", true},              {"a@b.museum", false},                 {"a@b.c", false},
        {"a@b", false},                  {"@b.com", false},                     {"a@.com", false},
        {"a@b.c0m", false},              {"a b@c.com", false},                  {"a@b.com ", false},
        {" a@b.com", false},             {"a@@b.com", false},                   {"a@b-c..de", true},
        {"", false},                     {"ä@b.com", false},                    {"a@b.com\n", false}};
    auto pattern = platform::RegularExpression::regularExpressionWithPattern(
        std::string("\\A") + FeedbackFormEmailCell::kEmailPattern + "\\z");
    ASSERT_TRUE(pattern);
    for (const auto& [address, valid] : table) {
        EXPECT_EQ(FeedbackFormEmailCell::isValidEmail(address), valid) << address;
        // The single pass accepts what the pattern matches as a whole.
        EXPECT_EQ(pattern->firstMatchInString(address).has_value(), valid) << address;
    }
    // Long input is judged in one pass: a megabyte of dots after the at sign.
    EXPECT_FALSE(FeedbackFormEmailCell::isValidEmail("a@" + std::string(1 << 20, '.') + "x"));
    // The part before the at sign has no upper length: 1,048,576 letters are still accepted.
    EXPECT_TRUE(FeedbackFormEmailCell::isValidEmail(std::string(1 << 20, 'a') + "@b.com"));
}

}  // namespace
}  // namespace tovik
