/*
 * Plays three feedback forms by touch on the main run loop, saves pictures of them and reports
 * what the feedback service accepted. The journey answers and submits the first form, then runs
 * the two rounds for forms without colours, which close their forms without submitting. A form
 * opens asynchronously, so each round waits until it is showing before a driver looks up cells and
 * taps them. Pictures go through one routine that draws a window into an image and writes it as
 * PNG.
 */
#include "DemoFeedback.h"

#include "DemoFrameProbe.h"

#include <fstream>
#include <iostream>
#include <string>

#include "TovikSDK/Tovik.h"
#include "facade/TovikPrivate.h"
#include "feedback/FeedbackContainerViewController.h"
#include "feedback/FeedbackFormDropDownCell.h"
#include "feedback/FeedbackFormEmailCell.h"
#include "feedback/FeedbackFormImageCell.h"
#include "feedback/FeedbackFormLongTextCell.h"
#include "feedback/FeedbackFormMultiSelectCell.h"
#include "feedback/FeedbackFormNumberRatingCell.h"
#include "feedback/FeedbackFormStarRateCell.h"
#include "feedback/FeedbackFormSubmitCell.h"
#include "feedback/FeedbackFormThankYouCell.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"

namespace demo {

namespace fs = std::filesystem;
using namespace tovik;
using namespace tovik::platform;

namespace {

// Each round opens one of these; the long-text form is opened twice, on the screen and again in
// the landscape window.
constexpr const char* kFormId = "1002";
constexpr const char* kPlainFormId = "1001";
constexpr const char* kLongTextsFormId = "1003";

void say(const std::string& line) { std::cout << "[demo] " << line << std::endl; }

// Finds cells of one form and touches them through window coordinates, so input takes the same
// route as a finger. Lookups scroll the table, so the last one also decides which part of the form
// a following picture shows.
class FormDriver {
public:
    explicit FormDriver(std::shared_ptr<FeedbackContainerViewController> form) : form_(std::move(form)) {}

    // Scrolls the row of `questionId` to the top and gives its cell.
    template <class Cell>
    std::shared_ptr<Cell> cell(const std::string& questionId) {
        // A question's index in this list is used as its table row. The first matching id wins; an
        // unknown id gives null, as does a cell of another class.
        const auto& rows = form_->allQuestions();
        for (std::size_t i = 0; i < rows.size(); ++i) {
            if (rows[i]->id != questionId) continue;
            return cellAt<Cell>(i);
        }
        return nullptr;
    }
    template <class Cell>
    std::shared_ptr<Cell> cellAt(std::size_t row) {
        auto table = form_->tableView;
        // Scrolling and layout come before the lookup, so that the row is on show and has a cell
        // when the table is asked for it.
        table->scrollToRowAtIndexPath(IndexPath{0, static_cast<long>(row)});
        table->setNeedsLayout();
        table->layoutIfNeeded();
        auto c = std::dynamic_pointer_cast<Cell>(table->cellForRowAtIndexPath(IndexPath{0, static_cast<long>(row)}));
        if (c) {
            // Brings the frames of the cell's subviews up to date, since taps are aimed from them.
            c->setNeedsLayout();
            c->layoutIfNeeded();
        }
        return c;
    }
    template <class Cell>
    std::shared_ptr<Cell> lastRow() {
        return cellAt<Cell>(form_->allQuestions().size() - 1);
    }
    // A finger on the middle of `view`.
    void tap(const std::shared_ptr<View>& view) {
        // Null is accepted, so a failed option lookup can be passed straight in and simply does
        // nothing.
        if (!view) return;
        view->layoutIfNeeded();
        const auto b = view->bounds();
        // Converts the middle of the view to window coordinates, which is what a null target
        // stands for. A 40 x 40 view whose corner is at (100, 200) in the window is tapped at
        // (120, 220).
        fingers_.tap(view->convertPointToView({b.midX(), b.midY()}, nullptr));
        // Gives the handlers set off by the touch time to run before the caller reads any state.
        RunLoop::main().runFor(0.1);
    }
    void tapPickerRow(const std::shared_ptr<PickerView>& picker, long row) {
        fingers_.tap(picker->convertPointToView(picker->pointForRow(row, 0), nullptr));
        RunLoop::main().runFor(0.5);  // the rows change inside a cross-dissolve
    }
    // The option row `index` of a multi-select cell.
    void tapOption(const std::shared_ptr<FeedbackFormMultiSelectCell>& cell, long index) {
        // The options are rows of a second table inside the cell, counted from 0, so index 2 is
        // the third option.
        if (!cell) return;
        cell->tableView->layoutIfNeeded();
        tap(cell->tableView->cellForRowAtIndexPath(IndexPath{0, index}));
    }

private:
    std::shared_ptr<FeedbackContainerViewController> form_;
    TouchDriver fingers_;
};

// A form that gives no colours of its own: Submit has no fill and the chosen number none either;
// their titles take the fixed text colour. Answered, pictured and closed with its close button.
bool playFormWithoutColours(const fs::path& records) {
    auto& main = RunLoop::main();
    say(std::string("opening feedback form ") + kPlainFormId + " (no colours of its own)");
    Tovik::mainInstance().showFeedback(kPlainFormId);
    auto form = TovikPrivate::mainInstance().currentFeedback();
    // Showing is asynchronous: the form object exists before it is on screen. No form at all, or
    // one not showing within 20 seconds, ends the round.
    if (!form || !main.runUntil([&] { return form->isShowingFeedback(); }, 20)) {
        say("the form without colours did not open");
        return false;
    }
    FormDriver driver(form);
    auto logo = driver.cellAt<FeedbackFormImageCell>(0);
    // A logo that does not arrive within 10 seconds does not fail the round; the picture is then
    // taken without it.
    main.runUntil([&] { return logo && logo->logoImage->image() != nullptr; }, 10);
    if (auto stars = driver.cell<FeedbackFormStarRateCell>("q-stars")) driver.tap(stars->starButtons[4]);
    auto score = driver.cell<FeedbackFormNumberRatingCell>("q-score");
    if (score) driver.tap(score->buttons[7]);
    // Called for its scrolling alone; the returned cell is not needed.
    driver.cellAt<FeedbackFormImageCell>(0);  // the whole form from its top
    main.runFor(0.3);
    writeScreen(records / "feedback-form-without-colours.png");
    // Read before the form closes. It compares the selected button with the very object that was
    // tapped, and a missing score cell gives false.
    const bool chosen = score && score->selectedButton == score->buttons[7];
    if (auto image = driver.cellAt<FeedbackFormImageCell>(0)) driver.tap(image->closeButton);
    // Closed means that the view was never loaded or is no longer in a window; asking through
    // viewIfLoaded does not create a view just to check.
    main.runUntil([&] { return !form->viewIfLoaded() || !form->viewIfLoaded()->window(); }, 5);
    say(std::string("form without colours closed: ") + (Tovik::mainInstance().isShowingFeedback() ? "no" : "yes"));
    return chosen;
}

// A form without colours whose texts are long: a title and a prologue of several paragraphs (a
// link, German, Greek and Japanese among them), a 0-10 scale with long end captions, options and a
// drop-down value longer than a line. Pictured from its top, with options chosen, and on a
// landscape screen.
bool playFormWithLongTexts(const fs::path& records) {
    auto& main = RunLoop::main();
    say(std::string("opening feedback form ") + kLongTextsFormId + " (long texts, no colours of its own)");
    Tovik::mainInstance().showFeedback(kLongTextsFormId);
    auto form = TovikPrivate::mainInstance().currentFeedback();
    if (!form || !main.runUntil([&] { return form->isShowingFeedback(); }, 20)) {
        say("the form with long texts did not open");
        return false;
    }
    FormDriver driver(form);
    auto logo = driver.cellAt<FeedbackFormImageCell>(0);
    main.runUntil([&] { return logo && logo->logoImage->image() != nullptr; }, 10);
    main.runFor(0.3);
    writeScreen(records / "feedback-form-long-texts.png");

    auto delivery = driver.cell<FeedbackFormMultiSelectCell>("q-delivery");
    driver.tapOption(delivery, 0);
    auto liked = driver.cell<FeedbackFormMultiSelectCell>("q-liked");
    driver.tapOption(liked, 0);
    driver.tapOption(liked, 2);
    if (auto store = driver.cell<FeedbackFormDropDownCell>("q-store")) {
        driver.tap(store->textField);
        driver.tapPickerRow(store->picker, 1);
    }
    // Scrolls back up after the drop-down so that the picture starts at the scale.
    driver.cell<FeedbackFormNumberRatingCell>("q-score");  // the scale, then the options below it
    main.runFor(0.3);
    writeScreen(records / "feedback-form-chosen-options.png");
    // Checks that the taps left one option selected in the first question and two, rows 0 and 2,
    // in the second.
    const bool chosen = delivery && liked && delivery->tableView->indexPathsForSelectedRows().size() == 1 &&
                        liked->tableView->indexPathsForSelectedRows().size() == 2;

    if (auto image = driver.cellAt<FeedbackFormImageCell>(0)) driver.tap(image->closeButton);
    main.runUntil([&] { return !form->viewIfLoaded() || !form->viewIfLoaded()->window(); }, 5);
    say(std::string("form with long texts closed: ") + (Tovik::mainInstance().isShowingFeedback() ? "no" : "yes"));

    // The same form on a landscape screen (844 x 390, the sensor housing's 47 points on both sides),
    // in a window of its own that is drawn here and never shown, so the recorded screen stays as it is.
    auto side = std::make_shared<Window>(Rect(0, 0, 844, 390));
    // Order is top, left, bottom, right. Of the 844 x 390 window this leaves a safe area of 750 x
    // 369 points.
    side->setSafeAreaInsetsOverride(EdgeInsets{0, 47, 21, 47});
    side->setBackgroundColor(Color::whiteColor());
    auto host = std::make_shared<ViewController>();
    side->setRootViewController(host);
    auto landscape = FeedbackContainerViewController::viewController();
    landscape->show(kLongTextsFormId, host, false);
    bool landscapeShown = main.runUntil([&] { return landscape->isShowingFeedback(); }, 20);
    if (landscapeShown) {
        // The qualified name calls the base-class version even if Window overrides it.
        side->View::setHidden(false);  // drawn, not registered with the application
        // The window is laid out before the table, because the table's size follows from the views
        // around it.
        side->layoutIfNeeded();
        landscape->tableView->layoutIfNeeded();
        main.runUntil([&] {
            // The cell is looked up anew on each pass, so one that the table creates later is
            // still found.
            auto image = std::dynamic_pointer_cast<FeedbackFormImageCell>(landscape->tableView->cellForRowAtIndexPath(IndexPath{0, 0}));
            return image && image->logoImage->image() != nullptr;
        }, 10);
        side->layoutIfNeeded();
        landscapeShown = writeWindow(*side, records / "feedback-form-landscape.png");
    } else {
        say("the landscape form did not open");
    }
    // Also done when the form did not open, and while the window and its host controller are still
    // alive.
    landscape->dismissCurrentFeedback();
    main.runFor(0.5);
    return chosen && landscapeShown;
}

}  // namespace

bool writeScreen(const fs::path& file) {
    auto window = Application::shared().keyWindow();
    // Without a key window nothing is written and the result is false.
    return window && writeWindow(*window, file);
}

// Draws at two pixels per point: a window of 844 x 390 points becomes a picture of 1688 x 780
// pixels. An existing file of the same name is replaced.
bool writeWindow(Window& window, const fs::path& file) {
    window.layoutIfNeeded();
    auto* probe = dynamic_cast<FrameProbeWindow*>(&window);
    // A probe window's stamp is kept out of the picture. Stamping comes back on before the image
    // is checked, so the early return cannot leave it off.
    if (probe) probe->setStamping(false);
    GraphicsContext::beginImageContext(window.bounds().size, true, 2.0);
    window.drawViewHierarchyInRect(window.bounds(), true);
    // The image has to be taken while the context is still current, before it is ended.
    auto image = GraphicsContext::imageFromCurrentImageContext();
    GraphicsContext::endImageContext();
    if (probe) probe->setStamping(true);
    if (!image) return false;
    const auto png = image->pngData();
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    say("wrote " + file.string() + " (" + std::to_string(image->pixelWidth()) + " x " + std::to_string(image->pixelHeight()) + ")");
    // A file that could not be opened leaves the stream in a failed state, so the result is false.
    return static_cast<bool>(out);
}

bool playFeedbackJourney(DemoServices& services) {
    auto& main = RunLoop::main();
    say(std::string("opening feedback form ") + kFormId);
    Tovik::mainInstance().showFeedback(kFormId);
    auto form = TovikPrivate::mainInstance().currentFeedback();
    if (!form || !main.runUntil([&] { return form->isShowingFeedback(); }, 20)) {
        say("the feedback form did not open");
        return false;
    }
    say(std::string("form on screen (masks stay on while it shows): ") + (Tovik::mainInstance().isShowingFeedback() ? "yes" : "no"));
    FormDriver driver(form);
    // The logo arrives from the feedback service.
    auto logo = driver.cellAt<FeedbackFormImageCell>(0);
    main.runUntil([&] { return logo && logo->logoImage->image() != nullptr; }, 10);
    main.runFor(0.3);
    const fs::path records = services.recordDir();
    writeScreen(records / "feedback-form.png");

    // Stars, the topic, the score, check boxes, the topic's own question, a radio choice, a long
    // text and an e-mail address.
    if (auto stars = driver.cell<FeedbackFormStarRateCell>("q-stars")) driver.tap(stars->starButtons[3]);
    // The topic is picked before "t-app-part" is looked up further down, because that question
    // belongs to the chosen topic; if it were absent from the list, the lookup would give null and
    // the tap would do nothing.
    if (auto topic = driver.cell<FeedbackFormDropDownCell>("q-topic")) {
        driver.tap(topic->textField);
        driver.tapPickerRow(topic->picker, 2);  // "The app"
    }
    if (auto score = driver.cell<FeedbackFormNumberRatingCell>("q-score")) driver.tap(score->buttons[9]);
    auto features = driver.cell<FeedbackFormMultiSelectCell>("q-features");
    driver.tapOption(features, 0);
    driver.tapOption(features, 2);
    driver.tapOption(driver.cell<FeedbackFormMultiSelectCell>("t-app-part"), 1);
    auto device = driver.cell<FeedbackFormMultiSelectCell>("q-device");
    driver.tapOption(device, 1);
    driver.tapOption(device, 0);  // changes the mind: one answer only
    if (auto story = driver.cell<FeedbackFormLongTextCell>("q-story")) {
        // The field is tapped first, as a user would do, and the text is inserted afterwards.
        driver.tap(story->answerTextfield);
        story->answerTextfield->insertText(
            "Found the winter boots fast; the checkout asked for my address twice, and the delivery date "
            "only showed up after I had paid.");
    }
    if (auto mail = driver.cell<FeedbackFormEmailCell>("q-mail")) {
        driver.tap(mail->textfield);
        mail->textfield->insertText("jamie@example.com");
        mail->textfield->pressReturn();
    }
    // Submit is found by position, second from the end: with 12 rows that is index 10. The list
    // must hold at least two rows. The lookup also scrolls there, which sets what the next picture
    // shows.
    auto submit = driver.cellAt<FeedbackFormSubmitCell>(form->allQuestions().size() - 2);
    main.runFor(0.3);
    writeScreen(records / "feedback-form-answered.png");

    // Counted before the tap so that earlier submissions are left out. With 3 before and 4 after,
    // the report says 1 and prints only index 3.
    const auto before = services.feedback().acceptedSubmissions().size();
    if (auto button = std::dynamic_pointer_cast<FeedbackFormSubmitCell>(submit)) driver.tap(button->submitButton);
    // The thank-you state is the sign that submitting went through; on a timeout the report is
    // still printed and the result becomes false.
    const bool thanked = main.runUntil([&] { return form->shouldShowThankYou(); }, 20);
    main.runFor(0.6);
    if (thanked) writeScreen(records / "feedback-thank-you.png");

    std::cout << "\n===== what the feedback service received =====\n";
    std::cout << "form requests: " << services.feedback().formRequestCount() << "\n";
    const auto accepted = services.feedback().acceptedSubmissions();
    std::cout << "submissions accepted: " << accepted.size() - before << "\n";
    for (std::size_t i = before; i < accepted.size(); ++i) {
        std::cout << "respondent " << accepted[i].respondentId << ", answers as decoded:\n";
        // Answers can be absent, in which case only the respondent is printed.
        if (accepted[i].answers) std::cout << accepted[i].answers->dump(2) << "\n";
    }
    std::cout.flush();

    // The thank-you page's button closes the form.
    if (auto thanks = driver.cellAt<FeedbackFormThankYouCell>(1)) driver.tap(thanks->okButton);
    main.runUntil([&] { return !form->viewIfLoaded() || !form->viewIfLoaded()->window(); }, 5);
    say(std::string("form closed: ") + (Tovik::mainInstance().isShowingFeedback() ? "no" : "yes"));
    // Both rounds are run into variables of their own rather than chained with &&, so the second
    // still runs when the first fails. They come after the wait for the first form to close.
    const bool plainShown = playFormWithoutColours(records);
    const bool longShown = playFormWithLongTexts(records);
    return thanked && accepted.size() > before && plainShown && longShown;
}

}  // namespace demo
