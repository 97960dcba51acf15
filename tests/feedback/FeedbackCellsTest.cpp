// The form cells: the base's colours and the observation of the invalid mark, the choice cells'
// selection rules, the rating cells (and what they show when bound again), the long text's cut and
// counter, and the e-mail cell's check on each edit.
#include <gtest/gtest.h>

#include <tuple>

#include "FeedbackFormTestSupport.h"
#include "feedback/FeedbackFormDropDownCell.h"
#include "feedback/FeedbackFormEmailCell.h"
#include "feedback/FeedbackFormLongTextCell.h"
#include "feedback/FeedbackFormMultiSelectCell.h"
#include "feedback/FeedbackFormNumberRatingCell.h"
#include "feedback/FeedbackFormPoweredByTovikCell.h"
#include "feedback/FeedbackFormStarRateCell.h"
#include "feedback/FeedbackFormSubmitCell.h"
#include "feedback/FeedbackFormThankYouCell.h"
#include "feedback/FeedbackTopicsModel.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Window.h"

namespace tovik {
namespace {

using platform::Color;
using platform::IndexPath;

// Stands in for loading from a nib: awakeFromNib is called by hand right after construction, and
// the tests bind questions and read labels and buttons only after it. The 390 by 400 frame gives
// the layout a real width to work with. Tests that need another width set a new frame afterwards
// and lay out again.
template <class Cell>
std::shared_ptr<Cell> makeCell() {
    auto cell = std::make_shared<Cell>();
    cell->awakeFromNib();
    cell->setFrame(platform::Rect(0, 0, 390, 400));
    cell->layoutIfNeeded();
    return cell;
}

// Builds a question whose answers are numbered from 0: for 3 answers the last has id "a2", label
// "Option 2", value 2 and displayOrder 3. The offset between value and displayOrder matters when
// reading the expectations, because a star rating reports the position counted from 1 while the
// number scale reports a number counted from 0. With 0 answers the list is set but empty.
std::shared_ptr<FeedbackQuestionsModel> questionOf(const std::string& type, std::size_t answers, bool required = false) {
    auto q = std::make_shared<FeedbackQuestionsModel>();
    q->id = "q";
    q->questionText = "A question";
    q->questionType = type;
    q->required = required;
    std::vector<std::shared_ptr<FeedbackAnswersModel>> list;
    for (std::size_t i = 0; i < answers; ++i) {
        auto a = std::make_shared<FeedbackAnswersModel>();
        a->id = "a" + std::to_string(i);
        a->label = "Option " + std::to_string(i);
        a->value = i;
        a->displayOrder = i + 1;
        a->displayValue = true;
        list.push_back(a);
    }
    q->answers = list;
    return q;
}

// A delegate that answers only what it is told to, and counts the colour questions.
struct Delegate : FeedbackCellDelegate {
    bool answersColours = true;
    // An empty optional here means that the delegate was asked and had no colour to give. That is
    // a different situation from a cell without a delegate, and the cells treat the two
    // differently.
    std::optional<Color> accent, text;
    int accentAsked = 0;
    // Optional delegate methods are modelled by this query. The flag switches both colour
    // questions together, and any other operation is reported as implemented.
    bool implements(Operation op) const override {
        return answersColours || (op != Operation::BackgroundColor && op != Operation::FontColor);
    }
    std::optional<Color> backgroundColorForFeedbackCell(BaseFeedbackFormCell&) override {
        ++accentAsked;
        return accent;
    }
    std::optional<Color> fontColorForFeedbackCell(BaseFeedbackFormCell&) override { return text; }
};

// Three situations are kept apart: no delegate (fixed red and black), a delegate that returns no
// accent (the cell has none either), and a delegate that returns one. The accent is cached once it
// has been given, while the text colour is not, so a change to the caching of either one breaks
// this test.
TEST(FeedbackCellsTest, ColoursFallBackWithoutADelegateAndAskAgainWhenNoneWasGiven) {
    auto cell = makeCell<FeedbackFormSubmitCell>();
    EXPECT_EQ(cell->selectedColor(), Color::redColor());
    EXPECT_EQ(cell->fontColor(), Color::blackColor());

    auto other = makeCell<FeedbackFormSubmitCell>();
    auto delegate = std::make_shared<Delegate>();
    other->setFeedbackDelegate(delegate);
    // A delegate that answers with nothing does not bring back the red used without a delegate.
    // The cells drawn without a fill rely on this empty result, so it must not be replaced by a
    // default colour.
    EXPECT_EQ(other->selectedColor(), std::nullopt);
    EXPECT_EQ(other->selectedColor(), std::nullopt);
    // Both reads reached the delegate, so an empty answer is not cached. A host that has its
    // colour ready only later can still supply it.
    EXPECT_EQ(delegate->accentAsked, 2);
    delegate->accent = Color::blueColor();
    EXPECT_EQ(other->selectedColor(), Color::blueColor());
    delegate->accent = Color::greenColor();
    EXPECT_EQ(other->selectedColor(), Color::blueColor());  // the first colour given stays
    // Four reads, three questions: two returned nothing, the third returned blue and was kept, and
    // the fourth was answered from the cell without asking. Green was therefore never fetched.
    EXPECT_EQ(delegate->accentAsked, 3);
    // The text colour is asked every time; none keeps the last one.
    delegate->text = Color::grayColor();
    EXPECT_EQ(other->fontColor(), Color::grayColor());
    delegate->text.reset();
    EXPECT_EQ(other->fontColor(), Color::grayColor());
}

// Counts the invalid-mark updates of a cell.
struct CountingCell : FeedbackFormPoweredByTovikCell {
    int updates = 0;
    // Replaces the inherited update without calling it, so the counter shows how often the
    // observation fires and no label colours are involved.
    void updateMarkedAsInvalid() override { ++updates; }
};

// Follows one observation through its life: created when a model is bound, moved when another
// model is bound, and ended when the cell is freed. The counter shows who is notified, and the
// global observation count shows that nothing is left registered behind.
TEST(FeedbackCellsTest, InvalidMarkIsObservedWhileTheCellAndTheModelLive) {
    // The count covers the whole process, so cells or models alive elsewhere may already
    // contribute to it. The later checks compare with this starting value and not with fixed
    // numbers.
    const auto before = platform::KeyValueObserving::observationCount();
    auto cell = makeCell<CountingCell>();
    auto q = questionOf("OPENEND", 0);
    cell->setQuestion(q);
    EXPECT_EQ(cell->updates, 1);  // the initial call, inside the binding
    // The change goes through KeyValueObserving with the key name and the member pointer, and it
    // is this call that the cell's observer answers. The name and the member must refer to the
    // same field.
    platform::KeyValueObserving::setValue(q, "markedAsInvalid", &FeedbackQuestionsModel::markedAsInvalid, true);
    platform::KeyValueObserving::setValue(q, "markedAsInvalid", &FeedbackQuestionsModel::markedAsInvalid, true);
    EXPECT_EQ(cell->updates, 3);  // also for the same value
    cell->setQuestion(q);         // the model already held: nothing
    EXPECT_EQ(cell->updates, 3);

    auto next = questionOf("OPENEND", 0);
    cell->setQuestion(next);
    platform::KeyValueObserving::setValue(q, "markedAsInvalid", &FeedbackQuestionsModel::markedAsInvalid, false);
    // The fourth update is the initial call made for the new model. Had the old model still been
    // watched, the change just made to it would have raised the counter to 5.
    EXPECT_EQ(cell->updates, 4);  // the old model is no longer watched
    // One more than at the start, although two models have been bound: rebinding replaces the
    // registration and does not add to it.
    EXPECT_EQ(platform::KeyValueObserving::observationCount(), before + 1);

    // Binding none changes nothing (the cell keeps its model); a freed cell ends its observation.
    cell->setQuestion(nullptr);
    EXPECT_EQ(cell->question(), next);
    auto again = questionOf("OPENEND", 0);
    {
        // The inner scope frees this cell while its model lives on. Two observations exist inside
        // it, one from the outer cell to its model and one from this cell; leaving the scope must
        // remove just the second.
        auto shortLived = makeCell<CountingCell>();
        shortLived->setQuestion(again);
        EXPECT_EQ(platform::KeyValueObserving::observationCount(), before + 2);
    }
    EXPECT_EQ(platform::KeyValueObserving::observationCount(), before + 1);
    // There is no expectation after this change on purpose: the observer is gone, and the step
    // passes when the notification does not reach the freed cell.
    platform::KeyValueObserving::setValue(again, "markedAsInvalid", &FeedbackQuestionsModel::markedAsInvalid, true);
}

TEST(FeedbackCellsTest, PoweredByAppendsTheWord) {
    auto cell = makeCell<FeedbackFormPoweredByTovikCell>();
    auto q = std::make_shared<FeedbackQuestionsModel>();
    q->questionText = "Powered by";
    cell->setQuestion(q);
    // The model's text has no trailing space, so both the separating space and the word come from
    // the cell.
    EXPECT_EQ(cell->poweredByLabel->text(), "Powered by Tovik");
}

TEST(FeedbackCellsTest, DropDownRowsAndTheSelectionItOpensWith) {
    auto cell = makeCell<FeedbackFormDropDownCell>();
    auto q = questionOf("DROP_DOWN", 3, true);
    // The answer is already in the model before the cell is bound, as when a drop-down scrolls
    // away and comes back. The picker position and the field text must both be restored from it.
    q->selectedAnswerId = "a1";
    q->answerText = std::string("Option 1");
    cell->setQuestion(q);
    // Row 0 is the prompt, so three answers make four rows and answer i sits in row i + 1. Row 3
    // is therefore "Option 2", row 4 is past the end and has no title, and the stored answer "a1"
    // opens the picker at row 2.
    EXPECT_EQ(cell->picker->numberOfRowsInComponent(0), 4);
    EXPECT_EQ(cell->titleForPickerOptionAtIndex(0), "Choose...");
    EXPECT_EQ(cell->titleForPickerOptionAtIndex(3), "Option 2");
    EXPECT_EQ(cell->titleForPickerOptionAtIndex(4), std::nullopt);
    EXPECT_EQ(cell->picker->selectedRowInComponent(0), 2);
    EXPECT_EQ(cell->textField->text(), "Option 1");
    EXPECT_FALSE(cell->requiredLabel->isHidden());
    // The picker replaces the keyboard of the field.
    EXPECT_EQ(cell->textField->inputView, cell->picker);
}

// The expected ids are listed in the order in which they were chosen, not in row order, and an
// empty list means that the question ends up unanswered.
struct MultiCase {
    const char* type;
    std::vector<long> taps;
    std::vector<std::string> chosen;  // answer ids, in order
};

class MultiSelect : public ::testing::TestWithParam<MultiCase> {};

// Each case taps rows, then compares three views of the same choice: the model's chosen answers,
// the look of the row buttons, and the table's selected rows after the question has been bound
// again. They are updated by different paths, so one can go wrong while the others stay right.
TEST_P(MultiSelect, TapsChooseAndUnchoose) {
    const auto& c = GetParam();
    auto window = std::make_shared<platform::Window>();
    auto cell = makeCell<FeedbackFormMultiSelectCell>();
    window->addSubview(cell);
    auto q = questionOf(c.type, 4);
    cell->setQuestion(q);
    // Four one-line options at 50 points each. The constraint follows the content, which is what
    // lets the table show its rows without scrolling inside the form.
    EXPECT_EQ(cell->tableViewHeightConstraint->constant, 200);
    EXPECT_EQ(cell->tableView->allowsMultipleSelection, std::string(c.type) == "CHECKBOX");
    cell->layoutIfNeeded();
    cell->tableView->layoutIfNeeded();
    // The tap is delivered through the row's own cell, so it takes the table's selection route.
    // Writing to the model directly would skip the rules for single and multiple selection that
    // are tested here.
    for (long row : c.taps) cell->tableView->cellWasTapped(*cell->tableView->cellForRowAtIndexPath(IndexPath{0, row}));
    std::vector<std::string> chosen;
    // The list may be absent when nothing has been chosen, so the pointer is tested first. Absent
    // and empty both give an empty result here.
    if (const auto* list = q->chosenAnswers())
        for (const auto& a : *list) chosen.push_back(*a->id);
    EXPECT_EQ(chosen, c.chosen);
    EXPECT_EQ(q->hasAnswer(), !c.chosen.empty());
    for (long row = 0; row < 4; ++row) {
        auto option = std::dynamic_pointer_cast<FeedbackRadioButtonCell>(cell->tableView->cellForRowAtIndexPath(IndexPath{0, row}));
        ASSERT_TRUE(option);
        EXPECT_EQ(option->isCheckBox(), std::string(c.type) == "CHECKBOX");
        const bool isChosen = std::find(chosen.begin(), chosen.end(), "a" + std::to_string(row)) != chosen.end();
        EXPECT_EQ(option->radioButton->isSelected(), isChosen) << row;
    }

    // Bound again (a reused cell given the question back), the chosen rows are selected again.
    auto other = questionOf(c.type, 4);
    // A question without choices must clear the selection left by the previous one. Otherwise a
    // reused cell would show someone's earlier answer under a new question.
    cell->setQuestion(other);
    EXPECT_TRUE(cell->tableView->indexPathsForSelectedRows().empty());
    cell->setQuestion(q);
    std::vector<std::string> reselected;
    for (const auto& ip : cell->tableView->indexPathsForSelectedRows()) reselected.push_back("a" + std::to_string(ip.row));
    // Both lists are sorted because only membership matters for the table's selection. The order
    // of choosing was already checked against the model above.
    std::sort(reselected.begin(), reselected.end());
    auto expected = c.chosen;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(reselected, expected);
}

// With check boxes the taps 2, 0, 2, 0 give a2, then a2 and a0, then a0, then nothing, so a second
// tap takes a choice back. With radio buttons the tap on row 3 replaces the choice of row 1,
// leaving a single answer.
INSTANTIATE_TEST_SUITE_P(Modes, MultiSelect,
                         ::testing::Values(MultiCase{"CHECKBOX", {2, 0}, {"a2", "a0"}},
                                           MultiCase{"CHECKBOX", {2, 0, 2, 0}, {}},
                                           MultiCase{"RADIO_BUTTON", {1, 3}, {"a3"}},
                                           MultiCase{"RADIO_BUTTON", {1}, {"a1"}}));

// The rating lives in the model and the cell only displays it. That is why binding another
// question must reset the stars, and binding the first one again must bring its rating back.
TEST(FeedbackCellsTest, StarsColourUpToTheTappedOneAndShowTheModelsRatingWhenBoundAgain) {
    auto cell = makeCell<FeedbackFormStarRateCell>();
    auto q = questionOf("SCALED", 5);
    cell->setQuestion(q);
    cell->starButtonTapped(cell->starButtons[2]);
    // The third star has index 2: its answer id is "a2", while the answer text is "3", counted
    // from 1. Mixing up the two bases shifts the submitted ratings by one.
    EXPECT_EQ(*q->answerString(), "3");
    EXPECT_EQ(q->selectedAnswerId, "a2");
    for (std::size_t i = 0; i < 5; ++i) {
        // Stars 0 to 2 take the filled colour, including those before the tapped one, and stars 3
        // and 4 stay grey. The titles switch with them, from black on grey to white on the fill.
        EXPECT_EQ(cell->starButtons[i]->tintColor(), i <= 2 ? Color::fromBytes(255, 175, 64) : Color::fromBytes(207, 207, 207)) << i;
        EXPECT_EQ(cell->starButtons[i]->titleLabel()->textColor, i <= 2 ? Color::whiteColor() : Color::blackColor()) << i;
    }
    // Another question on the same cell shows its own (no) rating, and the first shows its 3 again.
    auto other = questionOf("SCALED", 5);
    cell->setQuestion(other);
    // -1 stands for no rating. It cannot be 0, because index 0 is the first star and a valid
    // choice.
    EXPECT_EQ(cell->selectedIndex(), -1);
    EXPECT_EQ(cell->starButtons[0]->tintColor(), Color::fromBytes(207, 207, 207));
    cell->setQuestion(q);
    EXPECT_EQ(cell->selectedIndex(), 2);
    EXPECT_EQ(cell->starButtons[2]->tintColor(), Color::fromBytes(255, 175, 64));
}

// The scale runs from 0 to 10, so it needs eleven answers. The captions at its ends come from the
// labels of the first and last answer; one that is missing hides its caption and does not leave an
// empty line.
TEST(FeedbackCellsTest, NumberRatingCaptionsPressesAndRebinding) {
    auto cell = makeCell<FeedbackFormNumberRatingCell>();
    auto q = questionOf("NPS", 11);
    (*q->answers)[0]->label = "Not likely";
    (*q->answers)[10]->label = std::nullopt;
    cell->setQuestion(q);
    EXPECT_EQ(cell->notLikelyLabel->text(), "Not likely");
    EXPECT_FALSE(cell->notLikelyLabel->isHidden());
    EXPECT_TRUE(cell->veryLikelyLabel->isHidden());
    // The button shows its number and not the answer's label, which here is "Option 7".
    EXPECT_EQ(cell->buttons[7]->titleForState(platform::kControlStateNormal), "7");

    // Two presses in a row: the second must store its own answer and also put the first button
    // back to its idle colours, since a scale has a single chosen number.
    cell->buttonPressed(cell->buttons[4]);
    cell->buttonPressed(cell->buttons[7]);
    EXPECT_EQ(q->selectedAnswerId, "a7");
    EXPECT_EQ(*q->answerString(), "7");
    EXPECT_EQ(cell->buttons[7]->backgroundColor(), Color::redColor());  // the accent, red without a delegate
    EXPECT_EQ(cell->buttons[7]->titleLabel()->textColor, Color::whiteColor());
    EXPECT_EQ(cell->buttons[4]->backgroundColor(), Color::fromBytes(232, 233, 239));
    EXPECT_EQ(cell->buttons[4]->titleLabel()->textColor, Color::fromBytes(139, 144, 167));

    auto other = questionOf("NPS", 11);
    cell->setQuestion(other);
    EXPECT_EQ(cell->selectedButton, nullptr);
    EXPECT_EQ(cell->buttons[7]->backgroundColor(), Color::fromBytes(232, 233, 239));
    cell->setQuestion(q);
    // The chosen button is found again from the answer stored in the model, as the binding in
    // between had cleared the cell's own pointer.
    EXPECT_EQ(cell->selectedButton, cell->buttons[7]);
}

// Three kinds of cell fill a button with the accent, and the title must stay readable when there
// is none. White is used only on a fill; without a fill the title takes the form's text colour, or
// the fixed default when the form gives none.
TEST(FeedbackCellsTest, UnfilledButtonsAndRatingsShowTheirTitleInTheFormsTextColour) {
    const Color accent = Color::fromBytes(46, 125, 90), text = Color::fromBytes(20, 40, 160);
    const struct {
        const char* what;
        std::optional<Color> accent, text;
        // The expected background. An empty value means that no background is set at all, which is
        // not the same as a white or clear one.
        std::optional<Color> fill;
        Color title;
    } cases[] = {
        {"a form with colours: white on the accent", accent, text, accent, Color::whiteColor()},
        {"no accent: the form's text colour", std::nullopt, text, std::nullopt, text},
        {"no colours at all: the fixed text colour", std::nullopt, std::nullopt, std::nullopt,
         BaseFeedbackFormCell::defaultFontColor()},
    };
    for (const auto& c : cases) {
        auto delegate = std::make_shared<Delegate>();
        delegate->accent = c.accent;
        delegate->text = c.text;
        // Fills both the question text and the OK text, so that one helper can supply the submit
        // row as well as the thank-you row.
        auto row = [](const char* type) {
            auto q = std::make_shared<FeedbackQuestionsModel>();
            q->questionType = std::string(type);
            q->questionText = "Send";
            q->okButtonText = "OK";
            return q;
        };

        auto submit = makeCell<FeedbackFormSubmitCell>();
        submit->setFeedbackDelegate(delegate);
        submit->setQuestion(row("SUBMIT"));
        EXPECT_EQ(submit->submitButton->backgroundColor(), c.fill) << c.what;
        EXPECT_EQ(submit->submitButton->titleLabel()->textColor, c.title) << c.what << ": Submit";
        // Unfilled, it is outlined in its title colour.
        EXPECT_EQ(submit->submitButton->layer().borderWidth > 0, !c.fill.has_value()) << c.what;
        if (!c.fill) EXPECT_EQ(submit->submitButton->layer().borderColor, c.title) << c.what;

        auto thanks = makeCell<FeedbackFormThankYouCell>();
        thanks->setFeedbackDelegate(delegate);
        thanks->setQuestion(row("THANK_YOU"));
        EXPECT_EQ(thanks->okButton->backgroundColor(), c.fill) << c.what;
        EXPECT_EQ(thanks->okButton->titleLabel()->textColor, c.title) << c.what << ": OK";

        auto rating = makeCell<FeedbackFormNumberRatingCell>();
        rating->setFeedbackDelegate(delegate);
        rating->setQuestion(questionOf("NPS", 11));
        rating->buttonPressed(rating->buttons[9]);
        EXPECT_EQ(rating->buttons[9]->backgroundColor(), c.fill) << c.what;
        EXPECT_EQ(rating->buttons[9]->titleLabel()->textColor, c.title) << c.what << ": the chosen number";
        // The others keep their own grey look, and so does the number chosen before.
        EXPECT_EQ(rating->buttons[2]->titleLabel()->textColor, Color::fromBytes(139, 144, 167)) << c.what;
        // Choosing another number exercises the way back: the button chosen before must lose the
        // title colour and the ring it got while chosen.
        rating->buttonPressed(rating->buttons[3]);
        EXPECT_EQ(rating->buttons[9]->titleLabel()->textColor, Color::fromBytes(139, 144, 167)) << c.what;
        EXPECT_EQ(rating->buttons[9]->layer().borderWidth, FeedbackFormNumberRatingCell::kIdleRingWidth) << c.what;
        // A chosen number without an accent has no fill to tell it apart, so it gets the wider
        // ring. With a fill it keeps the ring of the idle buttons.
        EXPECT_EQ(rating->buttons[3]->layer().borderWidth,
                  c.fill ? FeedbackFormNumberRatingCell::kIdleRingWidth : FeedbackFormNumberRatingCell::kChosenRingWidth)
            << c.what;
    }
}

// Pixels of `view` drawn alone in a window of `size` at 2x.
struct Drawn {
    // Holding the shared pointer keeps the pixels readable after the image context has been ended.
    std::shared_ptr<platform::GraphicsContext> ctx;
    // How many pixels of `rect` (window points) lie within 40 of `c` on every channel.
    long near(const platform::Rect& rect, const Color& c) const {
        long n = 0;
        // Window points are doubled because the drawing is at 2x: a rectangle of 1 by 1 point
        // covers 4 pixels, so counts must be compared with four times the area in points. The
        // rectangle has to lie inside the window, since the coordinates become unsigned pixel
        // indexes.
        for (auto y = static_cast<std::size_t>(rect.minY() * 2); y < static_cast<std::size_t>(rect.maxY() * 2); ++y)
            for (auto x = static_cast<std::size_t>(rect.minX() * 2); x < static_cast<std::size_t>(rect.maxX() * 2); ++x) {
                const auto p = ctx->pixelAt(x, y);
                // Colours hold channels from 0 to 1 and pixels hold 0 to 255. A full channel
                // becomes 255 and accepts pixel values from 215 up. The tolerance absorbs smoothed
                // edges, but it also means that two colours closer than this cannot be told apart.
                auto close = [](int a, double b) { return std::abs(a - static_cast<int>(b * 255)) <= 40; };
                n += close(p.r, c.red) && close(p.g, c.green) && close(p.b, c.blue);
            }
        return n;
    }
};

Drawn draw(platform::Window& window) {
    window.layoutIfNeeded();
    platform::GraphicsContext::beginImageContext(window.bounds().size, true, 2);
    window.drawViewHierarchyInRect(window.bounds(), false);
    // The context has to be fetched before the next line ends it, because afterwards it is no
    // longer the current one. The layout pass at the top comes first for a similar reason: the
    // frames must be settled before anything is drawn.
    Drawn d{platform::GraphicsContext::current()};
    platform::GraphicsContext::endImageContext();
    return d;
}

// Checks the colours twice, as properties of the button and as pixels on screen, because a correct
// property does not prove that the icon is drawn with it. The mark has to contrast with its fill:
// white on the dark colours, black on the pale one.
TEST(FeedbackCellsTest, AChosenOptionShowsInTheAccentOrTheTextColourWithAContrastingMark) {
    const Color accent = Color::fromBytes(46, 125, 90), text = Color::fromBytes(20, 40, 160);
    const Color pale = Color::fromBytes(240, 236, 220);
    const struct {
        const char* what;
        std::optional<Color> accent, text;
        Color indicator, mark;
    } cases[] = {
        {"a form with colours: the accent, a white mark", accent, text, accent, Color::whiteColor()},
        {"no accent: the form's text colour", std::nullopt, text, text, Color::whiteColor()},
        {"no colours at all: the fixed text colour", std::nullopt, std::nullopt, BaseFeedbackFormCell::defaultFontColor(),
         Color::whiteColor()},
        {"a pale text colour: a dark mark on it", std::nullopt, pale, pale, Color::blackColor()},
    };
    for (const char* type : {"CHECKBOX", "RADIO_BUTTON"})
        for (const auto& c : cases) {
            const std::string what = std::string(type) + ", " + c.what;
            auto delegate = std::make_shared<Delegate>();
            delegate->accent = c.accent;
            delegate->text = c.text;
            auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 390, 400));
            window->setBackgroundColor(Color::whiteColor());
            window->makeKeyAndVisible();
            auto cell = makeCell<FeedbackFormMultiSelectCell>();
            window->addSubview(cell);
            cell->setFeedbackDelegate(delegate);
            cell->setQuestion(questionOf(type, 2));
            cell->layoutIfNeeded();
            cell->tableView->layoutIfNeeded();
            cell->tableView->cellWasTapped(*cell->tableView->cellForRowAtIndexPath(IndexPath{0, 0}));
            auto chosen = std::dynamic_pointer_cast<FeedbackRadioButtonCell>(cell->tableView->cellForRowAtIndexPath(IndexPath{0, 0}));
            // The second row is left alone and serves as the counterpart: the same cell class
            // under the same delegate, but not chosen.
            auto other = std::dynamic_pointer_cast<FeedbackRadioButtonCell>(cell->tableView->cellForRowAtIndexPath(IndexPath{0, 1}));
            ASSERT_TRUE(chosen && other) << what;
            ASSERT_TRUE(chosen->radioButton->isSelected()) << what;
            EXPECT_EQ(chosen->radioButton->indicatorColor, c.indicator) << what;
            EXPECT_EQ(chosen->radioButton->markColor(), c.mark) << what;

            // As drawn: the chosen icon is filled with the indicator and carries the mark; the
            // unchosen one has neither.
            const Drawn d = draw(*window);
            auto iconOf = [](const FeedbackRadioButtonCell& row) {
                return row.radioButton->convertRectToView(row.radioButton->iconRect(), nullptr);
            };
            const auto icon = iconOf(*chosen);
            // The icon's area in pixels: points are doubled in both directions, hence the factor
            // 4. An icon of 20 by 20 points would have 1600 pixels, of which more than 400 must
            // show the fill and more than 48 the mark. The shares are low so that the exact shape
            // of the icon can change.
            const double area = icon.size.width * icon.size.height * 4;
            EXPECT_GT(d.near(icon, c.indicator), 0.25 * area) << what << ": the fill";
            EXPECT_GT(d.near(icon, c.mark), 0.03 * area) << what << ": the tick or dot";
            // (A pale indicator is hard to tell from the white row itself.)
            if (c.mark == Color::whiteColor())
                EXPECT_LT(d.near(iconOf(*other), c.indicator), 0.05 * area) << what << ": the unchosen icon stays outlined";
        }
}

TEST(FeedbackCellsTest, OptionTextsTakeTheLinesTheyNeedAndTheirRowsGrow) {
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 320, 800));
    window->makeKeyAndVisible();
    auto cell = makeCell<FeedbackFormMultiSelectCell>();
    // Replaces the 390 points that makeCell gave, before the question is bound, so that the row
    // heights are worked out for the narrow width.
    cell->setFrame(platform::Rect(0, 0, 320, 600));
    window->addSubview(cell);
    auto q = questionOf("RADIO_BUTTON", 3);
    (*q->answers)[1]->label = "The parcel never arrived and I had to call the customer service line twice about it";
    cell->setQuestion(q);
    cell->layoutIfNeeded();
    cell->tableView->layoutIfNeeded();
    const double width = cell->tableView->bounds().size.width;
    EXPECT_EQ(cell->tableView->rectForRowAtIndexPath(IndexPath{0, 0}).size.height, kRadioCellHeight) << "one line: 50 points";
    const double tall = cell->tableView->rectForRowAtIndexPath(IndexPath{0, 1}).size.height;
    EXPECT_GT(tall, kRadioCellHeight);
    // The table's height is the sum of its rows: two of one line and the tall one. A constant of
    // rows times 50 would cut off the last option.
    EXPECT_EQ(cell->tableViewHeightConstraint->constant, 2 * kRadioCellHeight + tall);
    EXPECT_EQ(cell->tableView->frame().size.height, cell->tableViewHeightConstraint->constant);
    // The form learns the height from this static calculation and not from the laid-out cell. It
    // must reach at least to the bottom of the table; if the two drift apart, options are lost at
    // the lower edge.
    EXPECT_GE(FeedbackFormMultiSelectCell::heightForQuestion(*q, 320), cell->tableView->frame().maxY());
    auto row = std::dynamic_pointer_cast<FeedbackRadioButtonCell>(cell->tableView->cellForRowAtIndexPath(IndexPath{0, 1}));
    ASSERT_TRUE(row);
    row->layoutIfNeeded();
    row->radioButton->layoutIfNeeded();
    auto label = row->radioButton->titleLabel();
    const auto lines = label->linesForWidth(label->bounds().size.width);
    EXPECT_GE(lines.size(), 2u);
    EXPECT_GE(label->bounds().size.height, label->heightForWidth(label->bounds().size.width)) << "every line shown";
    for (const auto& line : lines) EXPECT_EQ(line.find("\xE2\x80\xA6"), std::string::npos) << "nothing cut";
    EXPECT_LE(row->radioButton->convertRectToView(label->bounds(), nullptr).maxX(),
              row->radioButton->convertRectToView(row->radioButton->iconRect(), nullptr).minX()) << "clear of the icon";
    (void)width;
}

TEST(FeedbackCellsTest, LongEndCaptionsOfTheScaleWrapWithinTheirHalves) {
    // A narrow and a wider phone width, because the half that a caption may use depends on it.
    for (double width : {320.0, 390.0}) {
        auto cell = makeCell<FeedbackFormNumberRatingCell>();
        cell->setFrame(platform::Rect(0, 0, width, 300));
        auto q = questionOf("NPS", 11);
        (*q->answers)[0]->label = "Not at all likely to recommend";
        (*q->answers)[10]->label = "Extremely likely to recommend";
        cell->setQuestion(q);
        cell->layoutIfNeeded();
        const auto low = cell->notLikelyLabel->frame(), high = cell->veryLikelyLabel->frame();
        EXPECT_LE(low.maxX(), high.minX()) << width << ": the captions do not overlap";
        EXPECT_LE(low.size.width, (width - 2 * BaseFeedbackFormCell::kPadding) / 2) << width;
        EXPECT_GE(low.minX(), BaseFeedbackFormCell::kPadding);
        EXPECT_LE(high.maxX(), width - BaseFeedbackFormCell::kPadding);
        for (const auto& label : {cell->notLikelyLabel, cell->veryLikelyLabel}) {
            const auto lines = label->linesForWidth(label->frame().size.width);
            std::string joined;
            // Wrapping drops the space at each line break. Putting one space back between the
            // lines must give the caption again, so a lost or shortened word shows up as a
            // difference.
            for (const auto& line : lines) joined += (joined.empty() ? "" : " ") + line;
            EXPECT_EQ(joined, *label->text()) << width << ": every word of the caption";
            EXPECT_GE(label->frame().size.height, label->heightForWidth(label->frame().size.width)) << width;
            EXPECT_LE(label->frame().maxY(), FeedbackFormNumberRatingCell::heightForQuestion(*q, width)) << "inside the row";
        }
        EXPECT_GE(cell->notLikelyLabel->linesForWidth(low.size.width).size(), 2u) << width << ": wrapped, not overlapping";
    }
}

TEST(FeedbackCellsTest, EmailAndDropDownFieldsHaveOnlyTheirRoundedBorder) {
    auto window = std::make_shared<platform::Window>(platform::Rect(0, 0, 390, 400));
    window->setBackgroundColor(Color::whiteColor());
    window->makeKeyAndVisible();
    auto mail = makeCell<FeedbackFormEmailCell>();
    auto drop = makeCell<FeedbackFormDropDownCell>();
    mail->setQuestion(questionOf("CONTACT_INFO", 0));
    auto topic = questionOf("DROP_DOWN", 2);
    (*topic->answers)[0]->label = "Oxford Street, London (the flagship store next to the underground station)";
    drop->setQuestion(topic);
    for (const auto& [what, cell, field] :
         {std::tuple{"e-mail", std::static_pointer_cast<platform::View>(mail), std::static_pointer_cast<platform::View>(mail->textfield)},
          std::tuple{"drop-down", std::static_pointer_cast<platform::View>(drop), std::static_pointer_cast<platform::View>(drop->textField)}}) {
        // Both cells lie at the same place in the window, so they are added one at a time and
        // removed at the end of the round; otherwise the first would be drawn together with the
        // second.
        window->addSubview(cell);
        cell->layoutIfNeeded();
        const auto f = field->convertRectToView(field->bounds(), nullptr);
        const Drawn d = draw(*window);
        // The corner outside the rounded border is the row's white; the edge's middle shows the border.
        EXPECT_EQ(d.near(platform::Rect(f.minX(), f.minY(), 1, 1), Color::whiteColor()), 4) << what << ": a square corner";
        EXPECT_EQ(d.near(platform::Rect(f.maxX() - 1, f.maxY() - 1, 1, 1), Color::whiteColor()), 4) << what;
        EXPECT_GT(d.near(platform::Rect(f.midX(), f.minY(), 1, 1), Color::fromBytes(238, 238, 238)), 0) << what << ": the border";
        cell->removeFromSuperview();
    }
}

TEST(FeedbackCellsTest, LongTextCutCounterAndReturn) {
    // The text view must be inside a window to become first responder, and the typing below needs
    // that.
    auto window = std::make_shared<platform::Window>();
    auto cell = makeCell<FeedbackFormLongTextCell>();
    window->addSubview(cell);
    auto q = questionOf("OPENEND", 0);
    cell->setQuestion(q);
    auto& text = *cell->answerTextfield;
    EXPECT_EQ(cell->charactersLeft->text(), "1000 characters left");
    ASSERT_TRUE(text.becomeFirstResponder());

    // A paste past the limit is cut at the last whole character: 999 letters and a two-unit emoji
    // would make 1001 units, so the emoji goes.
    text.insertText(std::string(998, 'a'));
    // The text is cut to a prefix, so what follows the emoji goes as well: the free unit is not
    // filled with the "t" of "tail". 998 and "b" make 999 units, which leaves 1 on the counter.
    text.insertText("b\xF0\x9F\x98\x80tail");
    EXPECT_EQ(text.text(), std::string(998, 'a') + "b");
    EXPECT_EQ(cell->charactersLeft->text(), "1 characters left");
    EXPECT_EQ(*q->answerString(), text.text());
    text.insertText("c");
    EXPECT_EQ(cell->charactersLeft->text(), "0 characters left");
    text.insertText("d");  // at the limit only deletions are taken
    EXPECT_EQ(FeedbackFormLongTextCell::utf16Length(text.text()), 1000u);
    text.deleteBackward();
    EXPECT_EQ(cell->charactersLeft->text(), "1 characters left");
    text.insertText("\n");  // Return ends editing and inserts nothing
    EXPECT_FALSE(text.isFirstResponder());
    EXPECT_EQ(text.text().find('\n'), std::string::npos);

    ASSERT_TRUE(text.becomeFirstResponder());
    while (!text.text().empty()) text.deleteBackward();
    // Deleting the last character takes the answer away again and does not leave an empty one, so
    // a required question would count as unanswered.
    EXPECT_FALSE(q->hasAnswer());
    EXPECT_EQ(cell->charactersLeft->text(), "1000 characters left");

    // The limit counts UTF-16 units and not bytes: the two-byte and three-byte characters count 1,
    // the four-byte emoji counts 2. A byte that cannot start a character still counts as 1, so
    // malformed text has a defined length too.
    const std::vector<std::pair<std::string, std::size_t>> units = {
        {"", 0}, {"abc", 3}, {"\xC3\xA4", 1}, {"\xE2\x82\xAC", 1}, {"\xF0\x9F\x98\x80", 2}, {"\xFF", 1}};
    for (const auto& [s, n] : units) EXPECT_EQ(FeedbackFormLongTextCell::utf16Length(s), n);
    // The "a" uses one unit and the emoji needs two. With 2 units the emoji does not fit and is
    // left out whole; with 3 it does. Half of a pair is never returned.
    EXPECT_EQ(FeedbackFormLongTextCell::prefixOfUtf16Units("a\xF0\x9F\x98\x80", 2), "a");
    EXPECT_EQ(FeedbackFormLongTextCell::prefixOfUtf16Units("a\xF0\x9F\x98\x80", 3), "a\xF0\x9F\x98\x80");
}

TEST(FeedbackCellsTest, EmailChecksEveryEditAndShowsNothingUntilMarked) {
    auto window = std::make_shared<platform::Window>();
    auto cell = makeCell<FeedbackFormEmailCell>();
    window->addSubview(cell);
    auto q = questionOf("CONTACT_INFO", 0);
    cell->setQuestion(q);
    ASSERT_TRUE(cell->textfield->becomeFirstResponder());
    const std::vector<std::pair<std::string, bool>> edits = {{"j", false}, {"@", false}, {"x.", false}, {"de", true}, {"mo", true},
                                                             {"s", false}};
    for (const auto& [typed, valid] : edits) {
        cell->textfield->insertText(typed);
        EXPECT_EQ(q->emailValid, valid) << cell->textfield->text();
        EXPECT_EQ(*q->answerString(), cell->textfield->text());
        // An address that is still invalid shows no warning while the user types. The status
        // colour depends on the mark that is set on the model below, not on the check alone.
        EXPECT_EQ(cell->emailStatusLabel->textColor, Color::clearColor());
    }
    platform::KeyValueObserving::setValue(q, "markedAsInvalid", &FeedbackQuestionsModel::markedAsInvalid, true);
    EXPECT_EQ(cell->emailStatusLabel->textColor, Color::systemRedColor());
    EXPECT_EQ(cell->questionLabel->textColor, BaseFeedbackFormCell::defaultFontColor());  // not required
    while (!cell->textfield->text().empty()) cell->textfield->deleteBackward();
    EXPECT_FALSE(q->hasAnswer());
    cell->textfield->pressReturn();
    EXPECT_FALSE(cell->textfield->isFirstResponder());
}

}  // namespace
}  // namespace tovik
