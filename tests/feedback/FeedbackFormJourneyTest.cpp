// The form through the touch driver against the local feedback service: opening through the facade,
// answering and submitting (the body the service decoded), a refused submission leaving the form
// open with its answers, a double tap sending one submission, closing while the form is fetched,
// the start, abandon and submit events, the instance switches and preview mode, and the logo's
// download rules.
#include <gtest/gtest.h>

#include <mutex>

#include "TovikSDK/Tovik.h"
#include "facade/TovikPrivate.h"
#include "core/SDKConfigManager.h"
#include "core/config/ConfigurationModel.h"
#include "devserver/FeedbackService.h"
#include "feedback/FeedbackAPIManager.h"
#include "feedback/FeedbackContainerViewController.h"
#include "feedback/FeedbackFormEmailCell.h"
#include "feedback/FeedbackFormImageCell.h"
#include "feedback/FeedbackFormLongTextCell.h"
#include "feedback/FeedbackFormStarRateCell.h"
#include "feedback/FeedbackFormSubmitCell.h"
#include "feedback/FeedbackFormThankYouCell.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/net/HttpClient.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchDriver.h"
#include "platform/ui/Window.h"
#include "support/ConfigurationDocuments.h"
#include "support/DevServerEnvironment.h"

namespace tovik {
namespace {

namespace fs = std::filesystem;
using devserver::FeedbackService;
using nlohmann::json;
using platform::IndexPath;
using platform::RunLoop;

// These are the public addresses as a configuration would carry them. The tests count the
// resulting requests on the local server, so the environment answers for this host.
constexpr const char* kFormAddress = "https://feedback.tovik.com/feedback/form";
constexpr const char* kAnswerAddress = "https://feedback.tovik.com/submit-feedback";

// Two ids are involved: the project id is what a host passes to open a form ("77"), and the mid is
// what names the form to the service. Several instances here share one mid and differ only in the
// two switches.
json instance(long long projectId, const std::string& mid, bool ios = true, bool disabled = false) {
    return {{"projectId", projectId}, {"mid", mid},        {"datauri", kFormAddress},
            {"posturi", kAnswerAddress}, {"targetingnativeios", ios}, {"disabled", disabled}};
}

// A small form: required stars, an optional e-mail, a long text.
const json kForm = {
    {"fb",
     {{"feedbackId", "journey-form"}, {"siteKey", "journey-site"}, {"publishedVersion", 5},
      {"logoPic", "https://feedback.tovik.com/static/logo.png"}, {"feedbackTitle", "Journey"},
      {"questions",
       json::array({{{"id", "stars"}, {"questionText", "Rate"}, {"questionType", "SCALED"}, {"required", true},
                     {"answers", json::array({{{"id", "s1"}}, {{"id", "s2"}}, {{"id", "s3"}}, {{"id", "s4"}}, {{"id", "s5"}}})}},
                    {{"id", "mail"}, {"questionText", "Mail"}, {"questionType", "CONTACT_INFO"}},
                    {{"id", "text"}, {"questionText", "Text"}, {"questionType", "OPENEND"}}})}}},
    {"meta", {{"ext-info", {{"submit", "Send"}, {"ok", "OK"}, {"poweredBy", "Powered by"}}}}}};

// Produces real encoded image data at scale 1, so the given size is also the size in pixels, and
// the logo's proportions can be predicted from it.
std::string pngOfSize(double w, double h) {
    auto image = platform::Image::blank({w, h}, 1, platform::Color::redColor());
    auto png = image->pngData();
    return std::string(png.begin(), png.end());
}

// One local server serves the whole suite, while window, settings and recorded events are set up
// anew for each test. The SDK objects in use are singletons, so whatever SetUp installs in them
// has to be taken out again in TearDown.
class FeedbackFormJourneyTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service_ = std::make_shared<FeedbackService>();
        env_ = new testsupport::DevServerEnvironment([](devserver::DevServer& server) { server.addService(service_); });
    }
    static void TearDownTestSuite() {
        // The environment goes first, as its server was given the service and may use it for as
        // long as it runs.
        delete env_;
        env_ = nullptr;
        service_.reset();
    }

    void SetUp() override {
        ASSERT_TRUE(env_->started());
        // The tests drive the main run loop themselves with runFor and runUntil, so the thread
        // that runs them has to be registered as the main one before anything is posted to it.
        RunLoop::main().adoptCurrentThreadAsMain();
        platform::Application::shared().resetForTesting();
        window_ = std::make_shared<platform::Window>();
        root_ = std::make_shared<platform::ViewController>();
        window_->setRootViewController(root_);
        window_->makeKeyAndVisible();
        // Clearing comes before the form and the logo are set, or it would remove them. Status 0
        // stands for the service's normal answer; a test sets a real status such as 500 to have
        // posts refused.
        service_->clear();
        service_->setForm("journey-form", kForm.dump());
        service_->setStaticFile("logo.png", pngOfSize(200, 100));
        service_->setSubmitStatus(0);
        env_->server().clearFaults();
        env_->server().clearRequests();

        auto& config = SDKConfigManager::sharedInstance();
        // Site and token belong to a shared manager. They are kept here and put back in TearDown,
        // so that this suite leaves the settings as it found them.
        savedSite_ = config.siteId();
        savedToken_ = config.authToken();
        config.setSiteId("journey-site");
        config.setAuthToken("journey-token");
        // Three instances for the switch tests: 77 may open, 78 is disabled, and 79 is not meant
        // for iOS. Id 80, used further down, is left out deliberately.
        setInstances(json::array({instance(77, "journey-form"), instance(78, "journey-form", true, true),
                                  instance(79, "journey-form", false, false)}));
        // The form controller and the API manager report events separately, so both get the same
        // recorder and a test sees one common list. The callbacks capture this fixture and must be
        // removed before it is destroyed.
        FeedbackContainerViewController::setEventTracker([this](const std::string& n, const json& p) { record(n, p); });
        FeedbackAPIManager::sharedManager().setEventTracker([this](const std::string& n, const json& p) { record(n, p); });
    }

    void TearDown() override {
        // A test that stopped early may have left its form open. It is closed first, then the loop
        // runs for the closing slide and until no request is active, so that a late answer cannot
        // reach the next test's form. Only then are the trackers removed.
        if (auto form = TovikPrivate::mainInstance().currentFeedback()) form->dismissCurrentFeedback();
        RunLoop::main().runFor(0.5);
        RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; }, 20);
        RunLoop::main().runFor(0.1);
        FeedbackContainerViewController::setEventTracker(nullptr);
        FeedbackAPIManager::sharedManager().setEventTracker(nullptr);
        auto& config = SDKConfigManager::sharedInstance();
        config.setCurrentConfiguration(nullptr);
        config.setSiteId(savedSite_);
        config.setAuthToken(savedToken_);
        window_->setHidden(true);
    }

    void setInstances(const json& instances) {
        auto document = testsupport::configurationDocumentWith(
            {{"feedbackConfig", {{"enabled", true}, {"repeatDaysAfterDecline", 1}, {"repeatDaysAfterSubmit", 1}, {"instances", instances}}}});
        auto model = ConfigurationModel::initWithDictionary(document);
        // A failed assertion here leaves only this helper, not the SetUp that called it; the test
        // then goes on without a configuration and fails further down.
        ASSERT_TRUE(model && model->feedbackConfig);
        SDKConfigManager::sharedInstance().setCurrentConfiguration(model);
    }

    void record(const std::string& name, const json& properties) {
        // Guards the list in case a tracker is called away from the test's thread. The reader
        // below takes the same lock and returns copies, so a test can look at them without holding
        // it.
        std::lock_guard lock(mutex_);
        events_.push_back({{"name", name}, {"properties", properties}});
    }
    std::vector<json> eventsNamed(const std::string& name) {
        std::lock_guard lock(mutex_);
        std::vector<json> out;
        for (const auto& e : events_)
            if (e["name"] == name) out.push_back(e["properties"]);
        return out;
    }

    // Opens through the public facade as a host would, then fetches the controller from the
    // private one in order to inspect it. The form has usually not been loaded at this point;
    // openAndWait is for tests that need its rows.
    std::shared_ptr<FeedbackContainerViewController> open(const std::string& id, bool preview = false) {
        if (preview) Tovik::mainInstance().showFeedbackWithPreviewMode(id, true);
        else Tovik::mainInstance().showFeedback(id);
        auto form = TovikPrivate::mainInstance().currentFeedback();
        EXPECT_TRUE(form);
        return form;
    }
    std::shared_ptr<FeedbackContainerViewController> openAndWait(const std::string& id, bool preview = false) {
        auto form = open(id, preview);
        // Runs the main loop until the form shows, for at most 20 seconds. A fixed wait would be
        // either slow or unreliable, because the form has to be fetched first.
        EXPECT_TRUE(RunLoop::main().runUntil([&] { return form->isShowingFeedback(); }, 20)) << "the form never showed";
        return form;
    }

    template <class Cell>
    std::shared_ptr<Cell> cellAt(FeedbackContainerViewController& form, std::size_t row) {
        auto table = form.tableView;
        // A table keeps cells only for rows on screen, so the row is scrolled in and laid out
        // before its cell is requested. This moves the content, and a test that measures positions
        // has to do so before or scroll back. The result is null when the row holds another kind
        // of cell.
        table->scrollToRowAtIndexPath(IndexPath{0, static_cast<long>(row)});
        table->setNeedsLayout();
        table->layoutIfNeeded();
        auto cell = std::dynamic_pointer_cast<Cell>(table->cellForRowAtIndexPath(IndexPath{0, static_cast<long>(row)}));
        if (cell) cell->layoutIfNeeded();
        return cell;
    }
    // Finds a row by question id or by type, since rows the form adds itself, such as "SUBMIT",
    // are looked up by type. The first match wins. If none is found, the failure is recorded and 0
    // is returned, so the test goes on with the first row.
    std::size_t rowOf(FeedbackContainerViewController& form, const std::string& id) {
        for (std::size_t i = 0; i < form.allQuestions().size(); ++i)
            if (form.allQuestions()[i]->id == id || form.allQuestions()[i]->questionType == id) return i;
        ADD_FAILURE() << "no row " << id;
        return 0;
    }
    void tap(const std::shared_ptr<platform::View>& view) {
        ASSERT_TRUE(view);
        const auto b = view->bounds();
        // The finger lands in the middle of the view, converted to window coordinates, so a view
        // that is covered or off screen does not get the tap. The short run afterwards lets the
        // handlers do their work.
        fingers_.tap(view->convertPointToView({b.midX(), b.midY()}, nullptr));
        RunLoop::main().runFor(0.05);
    }
    // Fills the required stars with "3", which is enough for a valid form, and the optional
    // e-mail. The long text stays empty, so tests that need it answer it themselves.
    void answerStarsAndMail(FeedbackContainerViewController& form) {
        tap(cellAt<FeedbackFormStarRateCell>(form, rowOf(form, "stars"))->starButtons[2]);
        auto mail = cellAt<FeedbackFormEmailCell>(form, rowOf(form, "mail"));
        tap(mail->textfield);
        mail->textfield->insertText("jamie@example.com");
    }
    void tapSubmit(FeedbackContainerViewController& form) {
        tap(cellAt<FeedbackFormSubmitCell>(form, rowOf(form, "SUBMIT"))->submitButton);
    }
    // Counts what has arrived since SetUp, refused posts included, so n is a total and not the
    // number of new ones. Arrival is not the end: the client still has to receive the reply and
    // handle it on the main loop, hence the two further waits.
    void waitForSubmissions(std::size_t n) {
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return service_->submissions().size() >= n; }, 20));
        RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; }, 20);
        RunLoop::main().runFor(0.1);
    }

    static inline testsupport::DevServerEnvironment* env_ = nullptr;
    static inline std::shared_ptr<FeedbackService> service_;
    std::shared_ptr<platform::Window> window_;
    std::shared_ptr<platform::ViewController> root_;
    platform::TouchDriver fingers_;
    std::optional<std::string> savedSite_, savedToken_;
    std::mutex mutex_;
    std::vector<json> events_;
};

TEST_F(FeedbackFormJourneyTest, AnswerAndSubmitThroughTheTouchDriver) {
    // Makes sure that no form is left from before; otherwise the check after opening would prove
    // nothing.
    EXPECT_FALSE(Tovik::mainInstance().isShowingFeedback());
    auto form = openAndWait("77");
    EXPECT_EQ(root_->presentedViewController(), form);  // presented from the top controller
    EXPECT_TRUE(Tovik::mainInstance().isShowingFeedback());
    EXPECT_TRUE(form->tableView && !form->tableView->isHidden());
    EXPECT_TRUE(form->activityIndicator->isHidden());
    EXPECT_EQ(form->tableView->contentInset().bottom, 60);
    const auto started = eventsNamed("Feedback Started");
    ASSERT_EQ(started.size(), 1u);
    // The whole object is compared, so an added property fails as well as a missing one. The form
    // id is the number of the project and not the mid.
    EXPECT_EQ(started[0], (json{{"formid", 77}, {"name", "Feedback Started"}, {"et", "started"}}));

    answerStarsAndMail(*form);
    auto text = cellAt<FeedbackFormLongTextCell>(*form, rowOf(*form, "text"));
    tap(text->answerTextfield);
    text->answerTextfield->insertText("All good");
    tapSubmit(*form);
    waitForSubmissions(1);
    // The service has the answers before the app has seen the reply, so the change to the
    // thank-you page needs a wait of its own.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return form->shouldShowThankYou(); }, 5));

    const auto received = service_->acceptedSubmissions();
    ASSERT_EQ(received.size(), 1u);
    ASSERT_TRUE(received[0].answers);
    // The body as the service decoded it. Responses follow the order of the form. The stars carry
    // an answer id as well as a text, because they pick from a list, while typed answers have only
    // the text. The third of five stars gives id "s3" and text "3".
    const json& body = *received[0].answers;
    EXPECT_EQ(body["siteKey"], "journey-site");
    EXPECT_EQ(body["mid"], "journey-form");
    EXPECT_EQ(body["url"], "FeedbackContainerViewController");
    EXPECT_EQ(body["version"], 5);
    EXPECT_EQ(body["libraryName"], "iOS");
    EXPECT_EQ(body["responses"],
              json::array({{{"answerId", "s3"}, {"questionId", "stars"}, {"questionText", "Rate"}, {"required", true}, {"answerText", "3"}},
                           {{"questionId", "mail"}, {"questionText", "Mail"}, {"required", false}, {"answerText", "jamie@example.com"}},
                           {{"questionId", "text"}, {"questionText", "Text"}, {"required", false}, {"answerText", "All good"}}}));
    // The event carries the respondent id that the service received, so the two records can be
    // matched. It is sent after acceptance, as the refused submission further down shows by having
    // none.
    const auto submitted = eventsNamed("Feedback Submitted");
    ASSERT_EQ(submitted.size(), 1u);
    EXPECT_EQ(submitted[0], (json{{"formid", 77}, {"name", "Feedback Submitted"}, {"et", "submitted"},
                                  {"respid", received[0].respondentId}}));

    // The thank-you page: its OK closes the form with a 0.3 s slide.
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(form->typesArray(), (std::vector<std::string>{"FeedbackFormImageCell", "FeedbackFormThankYouCell"}));
    auto thanks = cellAt<FeedbackFormThankYouCell>(*form, 1);
    ASSERT_TRUE(thanks);
    tap(thanks->okButton);
    // The form counts as closed as soon as OK is tapped, while the slide is still running. The
    // presented controller disappears only when the slide ends, so that is waited for.
    EXPECT_FALSE(form->isShowingFeedback());
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return root_->presentedViewController() == nullptr; }, 2));
    EXPECT_FALSE(Tovik::mainInstance().isShowingFeedback());
    // Leaving from the thank-you page is a normal end. Only closing the form before it is
    // submitted counts as abandoned.
    EXPECT_TRUE(eventsNamed("Feedback Abandoned").empty());
}

TEST_F(FeedbackFormJourneyTest, BothPagesStartTheirFirstRowJustBelowTheSafeArea) {
    const double safeTop = window_->safeAreaInsets().top;
    // Without an inset at the top the comparisons below would hold even if the safe area were
    // ignored.
    ASSERT_GT(safeTop, 0) << "a screen with a status bar";
    // Texts longer than the screen: the pages scroll to their first row, not to a clamp.
    json form77 = kForm;
    std::string epilogue;
    for (int i = 0; i < 80; ++i) epilogue += "Thank you for telling us how the shopping went today. ";
    form77["fb"]["epilogueText"] = epilogue;
    form77["fb"]["prologueText"] = epilogue;  // and a form page taller than the screen
    service_->setForm("journey-form", form77.dump());
    auto form = openAndWait("77");
    auto& table = *form->tableView;
    window_->layoutIfNeeded();
    // Lays out before each measurement, since scrolling or a change of page may have left the
    // frames out of date. The result is in window coordinates: 0 is the top of the screen and
    // negative values are scrolled out above it.
    auto firstRowTop = [&] {
        window_->layoutIfNeeded();
        return table.convertRectToView(table.rectForRowAtIndexPath(IndexPath{0, 0}), nullptr).minY();
    };
    EXPECT_EQ(firstRowTop(), safeTop) << "the form page as it opens";
    // Down to the submit row and back to the first one, as the form scrolls to a row.
    table.scrollToRowAtIndexPath(IndexPath{0, static_cast<long>(rowOf(*form, "SUBMIT"))});
    // Confirms that the page really scrolled away, so that the return to the first row is a real
    // movement.
    EXPECT_LT(firstRowTop(), 0);
    table.scrollToRowAtIndexPath(IndexPath{0, 0});
    EXPECT_EQ(firstRowTop(), safeTop) << "the form page scrolled to its first row";
    auto image = std::dynamic_pointer_cast<FeedbackFormImageCell>(table.cellForRowAtIndexPath(IndexPath{0, 0}));
    ASSERT_TRUE(image);
    image->layoutIfNeeded();
    const double closeTop = image->closeButton->convertRectToView(image->closeButton->bounds(), nullptr).minY();
    EXPECT_GE(closeTop, safeTop) << "the close button is not under the status bar";
    // Measured now, because answering the questions scrolls the table and moves the logo with it.
    // The value is compared with the logo on the thank-you page at the end.
    const double logoTop = image->logoImage->convertRectToView(image->logoImage->bounds(), nullptr).minY();

    answerStarsAndMail(*form);
    tapSubmit(*form);
    waitForSubmissions(1);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return form->shouldShowThankYou(); }, 5));
    RunLoop::main().runFor(0.6);  // the cross-dissolve and the scroll to the first row
    EXPECT_EQ(firstRowTop(), safeTop) << "the thank-you page";
    auto thanksImage = std::dynamic_pointer_cast<FeedbackFormImageCell>(table.cellForRowAtIndexPath(IndexPath{0, 0}));
    ASSERT_TRUE(thanksImage);
    thanksImage->layoutIfNeeded();
    EXPECT_EQ(thanksImage->logoImage->convertRectToView(thanksImage->logoImage->bounds(), nullptr).minY(), logoTop)
        << "the logo at the same height on both pages";
    EXPECT_TRUE(thanksImage->closeButton->isHidden());
}

// A refusal must cost the user nothing: the form stays, the answers stay, and submitting again
// works without touching a question.
TEST_F(FeedbackFormJourneyTest, RefusedSubmissionLeavesTheFormOpenWithItsAnswers) {
    auto form = openAndWait("77");
    answerStarsAndMail(*form);
    service_->setSubmitStatus(500);
    tapSubmit(*form);
    // The refused post counts too, so it is the first submission, and the wait after the second
    // try asks for 2.
    waitForSubmissions(1);
    EXPECT_FALSE(form->shouldShowThankYou());
    EXPECT_FALSE(form->isSubmitting());
    EXPECT_TRUE(form->isShowingFeedback());
    const auto& stars = form->allQuestions()[rowOf(*form, "stars")];
    ASSERT_TRUE(stars->answerString());
    EXPECT_EQ(*stars->answerString(), "3");
    EXPECT_TRUE(eventsNamed("Feedback Submitted").empty());

    // The same answers go again once the service takes them.
    service_->setSubmitStatus(0);
    tapSubmit(*form);
    waitForSubmissions(2);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return form->shouldShowThankYou(); }, 5));
    const auto all = service_->submissions();
    ASSERT_EQ(all.size(), 2u);
    // The second post is built from the kept answers and has to equal the first. Comparing the
    // decoded bodies would reveal an answer that was lost or changed by the refusal.
    EXPECT_EQ(all[0].answers, all[1].answers);
    EXPECT_EQ(eventsNamed("Feedback Submitted").size(), 1u);
}

TEST_F(FeedbackFormJourneyTest, SubmitIsDisabledWhileTheAnswersTravelAndEnabledAgainWhenRefused) {
    auto form = openAndWait("77");
    answerStarsAndMail(*form);
    // The cell is looked up again at each use, because the table may have reloaded its rows and a
    // pointer held from before could be a cell that is no longer shown.
    auto submitCell = [&] { return cellAt<FeedbackFormSubmitCell>(*form, rowOf(*form, "SUBMIT")); };
    ASSERT_TRUE(submitCell()->submitButton->isEnabled());
    // Each post takes half a second: first refused, then accepted.
    env_->server().setFault(FeedbackService::kSubmitPath, devserver::Fault{std::nullopt, 0.5, false});
    const struct {
        const char* what;
        int status;
    } posts[] = {{"refused", 500}, {"accepted", 0}};
    std::size_t sent = 0;
    for (const auto& post : posts) {
        service_->setSubmitStatus(post.status);
        tapSubmit(*form);
        ++sent;
        EXPECT_TRUE(form->isSubmitting()) << post.what;
        auto button = submitCell()->submitButton;
        EXPECT_FALSE(button->isEnabled()) << post.what << ": in flight";
        EXPECT_LT(button->alpha(), 1.0) << post.what << ": dimmed while in flight";
        // The finger still lands on the disabled button. If the tap got through, a second post
        // would be started, and the count below would exceed the number sent.
        tap(button);  // a second tap does nothing
        waitForSubmissions(sent);
        EXPECT_EQ(service_->submissions().size(), sent) << post.what;
        if (post.status != 0) {
            EXPECT_FALSE(form->shouldShowThankYou()) << post.what;
            auto again = submitCell()->submitButton;
            EXPECT_TRUE(again->isEnabled()) << post.what << ": enabled again";
            EXPECT_EQ(again->alpha(), 1.0) << post.what;
            // Enabling the button again is of use only if there is still something to send, so the
            // rating is checked along with it.
            EXPECT_EQ(*form->allQuestions()[rowOf(*form, "stars")]->answerString(), "3") << "the answers are kept";
        }
    }
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return form->shouldShowThankYou(); }, 5));
    EXPECT_EQ(service_->acceptedSubmissions().size(), 1u);
}

TEST_F(FeedbackFormJourneyTest, AFailedPostSaysSoAboveSubmitUntilTheNextTry) {
    auto form = openAndWait("77");
    answerStarsAndMail(*form);
    const auto submitRow = rowOf(*form, "SUBMIT");
    auto& table = *form->tableView;
    // Taken before any failure, so that the row can later be shown to grow for the message and to
    // shrink back when it goes.
    const double plainHeight = table.rectForRowAtIndexPath(IndexPath{0, static_cast<long>(submitRow)}).size.height;
    auto submitCell = [&] { return cellAt<FeedbackFormSubmitCell>(*form, submitRow); };
    EXPECT_FALSE(submitCell()->isSendFailureShown()) << "nothing to say before a post";

    // Two ways to fail that lead to the same message: a reply that refuses the answers, and no
    // reply at all. The lambdas need no captures, as the service and the environment are static
    // members.
    const struct {
        const char* what;
        std::function<void()> arrange;
    } failures[] = {
        {"refused", [] { service_->setSubmitStatus(500); }},
        {"lost", [] { env_->server().setFault(FeedbackService::kSubmitPath, devserver::Fault{std::nullopt, 0, true}); }},
    };
    std::size_t sent = 0;
    for (const auto& failure : failures) {
        failure.arrange();
        tapSubmit(*form);
        // The refused post reaches the service's list and can be waited for by count. For the lost
        // one the test relies on the form itself, by waiting until it is no longer submitting.
        if (std::string(failure.what) == "refused") waitForSubmissions(++sent);
        ASSERT_TRUE(RunLoop::main().runUntil([&] { return !form->isSubmitting(); }, 20)) << failure.what;
        RunLoop::main().runFor(0.1);
        EXPECT_TRUE(form->isShowingSendFailure()) << failure.what;
        auto cell = submitCell();
        ASSERT_TRUE(cell) << failure.what;
        EXPECT_TRUE(cell->isSendFailureShown()) << failure.what;
        EXPECT_EQ(cell->sendFailureLabel->text(), std::string(FeedbackFormSubmitCell::kSendFailureText));
        // Above the button, whole, inside the row, which grew to hold it.
        const auto line = cell->sendFailureLabel->frame();
        // The message ends above the button, has the height its text needs at its width, and the
        // button still ends inside the cell. Together these show that the row's height was
        // recalculated and that nothing overlaps or is cut.
        EXPECT_LE(line.maxY(), cell->submitButton->frame().minY()) << failure.what;
        EXPECT_GE(line.size.height, cell->sendFailureLabel->heightForWidth(line.size.width)) << failure.what;
        EXPECT_GT(table.rectForRowAtIndexPath(IndexPath{0, static_cast<long>(submitRow)}).size.height, plainHeight);
        EXPECT_LE(cell->submitButton->frame().maxY(), cell->bounds().size.height) << failure.what;
        EXPECT_TRUE(cell->submitButton->isEnabled()) << failure.what << ": it can be sent again";
        // Both kinds of trouble are removed after each round, so the next one fails for its own
        // reason alone.
        env_->server().clearFaults();
        service_->setSubmitStatus(0);
        if (std::string(failure.what) == "refused") continue;
    }

    // The next try: the line goes at once, while the answers travel.
    env_->server().setFault(FeedbackService::kSubmitPath, devserver::Fault{std::nullopt, 0.5, false});
    tapSubmit(*form);
    EXPECT_TRUE(form->isSubmitting());
    // The message must go when the new post starts, not when it succeeds; otherwise it would stand
    // beside a submission that is still under way. The half-second delay makes this moment
    // visible.
    EXPECT_FALSE(form->isShowingSendFailure());
    EXPECT_FALSE(submitCell()->isSendFailureShown());
    EXPECT_EQ(table.rectForRowAtIndexPath(IndexPath{0, static_cast<long>(submitRow)}).size.height, plainHeight);
    waitForSubmissions(sent + 1);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return form->shouldShowThankYou(); }, 5));
}

TEST_F(FeedbackFormJourneyTest, InLandscapeBothPagesKeepTheirContentInsideTheSideSafeArea) {
    platform::Screen::setMainScreen(std::make_shared<platform::Screen>(platform::Rect(0, 0, 844, 390), 3));
    // The main screen is shared by the whole process. The destructor puts it back even when an
    // assertion leaves the test early, which a plain call at the end would miss.
    struct ScreenAgain {
        ~ScreenAgain() { platform::Screen::resetMainScreen(); }
    } restore;
    window_->setFrame(platform::Rect(0, 0, 844, 390));
    window_->layoutIfNeeded();
    const auto safe = window_->safeAreaInsets();
    ASSERT_GT(safe.left, 0) << "a landscape screen with the sensor housing on a side";
    ASSERT_GT(safe.right, 0);
    auto form = openAndWait("77");
    // Every label, button and field of every row, as the rows scroll by.
    auto checkRows = [&](const char* page, std::size_t atLeast) {
        std::size_t checked = 0;
        for (std::size_t row = 0; row < form->allQuestions().size(); ++row) {
            auto cell = cellAt<platform::TableViewCell>(*form, row);
            ASSERT_TRUE(cell) << page << " row " << row;
            // A std::function, because the lambda has to call itself by name for the subviews.
            std::function<void(const std::shared_ptr<platform::View>&)> walk = [&](const std::shared_ptr<platform::View>& v) {
                // A hidden view ends the walk for everything below it, since its subviews are not
                // visible either.
                if (v->isHidden()) return;
                const bool content = std::dynamic_pointer_cast<platform::Label>(v) || std::dynamic_pointer_cast<platform::Control>(v) ||
                                     std::dynamic_pointer_cast<platform::ImageView>(v) || std::dynamic_pointer_cast<platform::TextView>(v);
                if (content && !v->bounds().isEmpty()) {
                    const auto r = v->convertRectToView(v->bounds(), nullptr);
                    EXPECT_GE(r.minX(), safe.left) << page << " row " << row << ": " << v->className();
                    EXPECT_LE(r.maxX(), 844 - safe.right) << page << " row " << row << ": " << v->className();
                    ++checked;
                }
                for (const auto& sub : v->subviews()) walk(sub);
            };
            walk(cell);
        }
        // Guards against a check that passes because it found nothing: if the walk stopped early
        // or the cells were empty, the count would be too low.
        EXPECT_GE(checked, atLeast) << page;
    };
    checkRows("form page", 10);
    answerStarsAndMail(*form);
    tapSubmit(*form);
    waitForSubmissions(1);
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return form->shouldShowThankYou(); }, 5));
    RunLoop::main().runFor(0.6);
    checkRows("thank-you page", 3);
}

TEST_F(FeedbackFormJourneyTest, DoubleTapSendsOneSubmission) {
    auto form = openAndWait("77");
    answerStarsAndMail(*form);
    // The delay of a second keeps the first post open while the next two taps arrive. Each tap
    // runs the loop for only 0.05 seconds, so both fall within it.
    env_->server().setFault(FeedbackService::kSubmitPath, devserver::Fault{std::nullopt, 1.0, false});
    tapSubmit(*form);
    EXPECT_TRUE(form->isSubmitting());
    tapSubmit(*form);
    tapSubmit(*form);
    waitForSubmissions(1);
    // Gives a further post, had one been started, time to arrive before the count is taken.
    RunLoop::main().runFor(0.5);
    EXPECT_EQ(service_->submissions().size(), 1u);
    EXPECT_TRUE(form->shouldShowThankYou());
}

TEST_F(FeedbackFormJourneyTest, InvalidFormSendsNothing) {
    auto form = openAndWait("77");
    tapSubmit(*form);
    RunLoop::main().runFor(0.3);
    // The stars are required and unanswered, which makes this the first invalid row and the one to
    // scroll to.
    EXPECT_TRUE(form->allQuestions()[rowOf(*form, "stars")]->markedAsInvalid);
    // Scrolled so that the first invalid row is at the top, just below the status bar, as far as the
    // content allows.
    auto& table = *form->tableView;
    const double rowTop = table.rectForRowAtIndexPath(IndexPath{0, static_cast<long>(rowOf(*form, "stars"))}).minY();
    // The wanted offset puts the row's top under the inset: a row at 300 with an inset of 50 would
    // give 250. It is then limited to the range the table can scroll, since a row near the end
    // cannot reach the top.
    EXPECT_EQ(table.contentOffset().y, std::clamp(rowTop - table.adjustedContentInset().top, table.minimumContentOffset().y,
                                                  table.maximumContentOffset().y));
    // Looks at raw requests to the path and not at the service's list, so a post that could not be
    // decoded would be noticed too.
    EXPECT_EQ(env_->server().requestsForPath(FeedbackService::kSubmitPath).size(), 0u);
    EXPECT_FALSE(form->shouldShowThankYou());
}

TEST_F(FeedbackFormJourneyTest, ClosedWhileFetchedNeverStarts) {
    env_->server().setFault(FeedbackService::kFormPath, devserver::Fault{std::nullopt, 1.0, false});
    auto form = open("77");
    // Long enough for the request to be on its way and well short of the delayed reply, so the
    // form is closed in the middle of the fetch.
    RunLoop::main().runFor(0.2);
    form->dismissCurrentFeedback();
    form->dismissCurrentFeedback();  // closing twice is harmless
    ASSERT_TRUE(RunLoop::main().runUntil([] { return service_->formRequestCount() == 1; }, 10));
    RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; }, 20);
    RunLoop::main().runFor(0.5);
    EXPECT_FALSE(form->isShowingFeedback());
    EXPECT_FALSE(Tovik::mainInstance().isShowingFeedback());
    EXPECT_TRUE(eventsNamed("Feedback Started").empty());
    // The late form is dropped on arrival: it is neither stored nor shown, and no start is
    // recorded for it.
    EXPECT_FALSE(form->dataModel());
    EXPECT_EQ(root_->presentedViewController(), nullptr);
}

// The host takes the form away itself: shown or still loading, it is no longer showing, and a form
// that arrives after that is never shown.
TEST_F(FeedbackFormJourneyTest, AFormTheHostDismissesIsNoLongerShowing) {
    // The host dismisses from its own controller, so none of the form's closing methods is called
    // by the test. The form has to notice its removal by itself, or the facade would go on
    // reporting a form that is gone.
    auto shown = openAndWait("77");
    root_->dismissViewControllerAnimated(false, nullptr);
    EXPECT_FALSE(shown->isShowingFeedback());
    EXPECT_FALSE(Tovik::mainInstance().isShowingFeedback());

    env_->server().setFault(FeedbackService::kFormPath, devserver::Fault{std::nullopt, 1.0, false});
    auto loading = open("77");
    // The form must really be presented before the host can take it away; dismissing sooner would
    // find nothing to dismiss.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return root_->presentedViewController() == loading; }, 2));
    root_->dismissViewControllerAnimated(false, nullptr);
    // The count runs through the whole test: one request for the form that was shown and one for
    // this one.
    ASSERT_TRUE(RunLoop::main().runUntil([] { return service_->formRequestCount() == 2; }, 10));
    RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; }, 20);
    RunLoop::main().runFor(0.5);
    EXPECT_FALSE(loading->isShowingFeedback());
    EXPECT_FALSE(Tovik::mainInstance().isShowingFeedback());
    EXPECT_EQ(eventsNamed("Feedback Started").size(), 1u) << "only the first form started";
}

TEST_F(FeedbackFormJourneyTest, CloseButtonRecordsAbandoned) {
    auto form = openAndWait("77");
    auto image = cellAt<FeedbackFormImageCell>(*form, 0);
    ASSERT_TRUE(image);
    // The counterpart to the thank-you page, where the same cell hides this button.
    EXPECT_FALSE(image->closeButton->isHidden());
    // The logo arrives and keeps the row's height with its own proportions: 200 x 100 -> 100 x 50.
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return image->logoImage->image() != nullptr; }, 10));
    EXPECT_EQ(image->widthConstraint->constant, 100);
    tap(image->closeButton);
    const auto abandoned = eventsNamed("Feedback Abandoned");
    ASSERT_EQ(abandoned.size(), 1u);
    EXPECT_EQ(abandoned[0], (json{{"formid", 77}, {"name", "Feedback Abandoned"}, {"et", "abandoned"}}));
    // The form stops counting as shown at once, while the view itself leaves after its slide, as
    // the wait below allows for.
    EXPECT_FALSE(Tovik::mainInstance().isShowingFeedback());
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return root_->presentedViewController() == nullptr; }, 2));
}

TEST_F(FeedbackFormJourneyTest, DisabledAndNonIosFormsOpenOnlyInPreview) {
    for (const char* id : {"78", "79", "80"}) {  // disabled, not for iOS, no instance
        auto form = open(id);
        // Time enough for a form to be fetched and shown if one of these were let through. The
        // controller is created all the same and then closes itself.
        RunLoop::main().runFor(1.5);
        EXPECT_TRUE(form->isClosing()) << id;
        EXPECT_FALSE(form->isShowingFeedback()) << id;
    }
    // The decision is made from the configuration alone, before anything is asked of the service.
    EXPECT_EQ(service_->formRequestCount(), 0u);

    // In preview mode the disabled form shows, and a valid submit thanks without sending.
    auto form = openAndWait("78", true);
    EXPECT_TRUE(form->isPreviewMode());
    // Preview still records the start of the form. What it leaves out is the post, as the request
    // count at the end shows.
    EXPECT_EQ(eventsNamed("Feedback Started").size(), 1u);
    answerStarsAndMail(*form);
    tapSubmit(*form);
    EXPECT_TRUE(RunLoop::main().runUntil([&] { return form->shouldShowThankYou(); }, 5));
    RunLoop::main().runFor(0.3);
    EXPECT_EQ(env_->server().requestsForPath(FeedbackService::kSubmitPath).size(), 0u);
}

TEST_F(FeedbackFormJourneyTest, LogoRules) {
    // The cell is used alone, without a form or a window, since only its download and its width
    // are of interest.
    auto cell = std::make_shared<FeedbackFormImageCell>();
    cell->awakeFromNib();
    // For an image row the question text holds the address of the logo.
    auto logo = [&](const std::string& address) {
        auto q = std::make_shared<FeedbackQuestionsModel>();
        q->questionType = std::string("IMAGE");
        q->questionText = address;
        return q;
    };
    // The three cases are turned down at different points: the first before a request is made, the
    // others after data has come back. The last file begins with a real image and is padded with 5
    // MB of zeros, which puts it just over the limit.
    const struct {
        const char* what;
        std::string address;
        std::function<void()> serve;
    } refused[] = {
        {"plain http is never read", "http://feedback.tovik.com/static/logo.png", [] {}},
        {"content that is no image", "https://feedback.tovik.com/static/junk.png", [] { service_->setStaticFile("junk.png", "not a png"); }},
        {"more than 5 MB", "https://feedback.tovik.com/static/huge.png",
         [] { service_->setStaticFile("huge.png", pngOfSize(200, 100) + std::string(5u * 1024u * 1024u, '\0')); }},
    };
    for (const auto& c : refused) {
        c.serve();
        const auto before = env_->server().requestCount();
        cell->setQuestion(logo(c.address));
        // The short run lets a download start. Without it the wait on the next line could see no
        // active request and return before anything had happened.
        RunLoop::main().runFor(0.2);
        RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; }, 20);
        RunLoop::main().runFor(0.1);
        EXPECT_EQ(cell->logoImage->image(), nullptr) << c.what;
        // Width 0 gives the missing logo no room.
        EXPECT_EQ(cell->widthConstraint->constant, 0) << c.what;
        if (c.address.rfind("http:", 0) == 0) EXPECT_EQ(env_->server().requestCount(), before) << c.what;
    }

    // A late answer never lands on a cell that moved on to another address, nor on a freed one.
    env_->server().setFault("/static/slow.png", devserver::Fault{std::nullopt, 0.5, false});
    service_->setStaticFile("slow.png", pngOfSize(300, 100));
    cell->setQuestion(logo("https://feedback.tovik.com/static/slow.png"));
    // Bound again with the loop not having run in between, so the slow download is still open when
    // the second address takes over. The quick logo arrives first, and the slow answer follows
    // about half a second later.
    cell->setQuestion(logo("https://feedback.tovik.com/static/logo.png"));
    ASSERT_TRUE(RunLoop::main().runUntil([&] { return cell->logoImage->image() != nullptr; }, 10));
    // Waits until the slow answer is in as well; the width is checked only then. At the height of
    // 50 its 300 by 100 image would have made the width 150.
    RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; }, 20);
    RunLoop::main().runFor(0.2);
    EXPECT_EQ(cell->widthConstraint->constant, 100);  // logo.png's 2:1, not slow.png's 3:1

    auto gone = std::make_shared<FeedbackFormImageCell>();
    gone->awakeFromNib();
    gone->setQuestion(logo("https://feedback.tovik.com/static/slow.png"));
    std::weak_ptr<FeedbackFormImageCell> watch = gone;
    gone.reset();
    // The cell is freed at once although its download is running, so the pending request does not
    // keep it alive. The waits that follow let the answer arrive with no cell left to receive it.
    EXPECT_TRUE(watch.expired());
    RunLoop::main().runUntil([] { return platform::HttpClient::shared().activeRequestCount() == 0; }, 20);
    RunLoop::main().runFor(0.2);

    // Data that decodes to nothing leaves the shown logo as it is.
    cell->applyDownloadedLogo(cell->imageAddress(), "");
    // The address passed in was the cell's current one, so the data was not turned away as late.
    // It is the empty content that leaves both image and width untouched.
    EXPECT_EQ(cell->widthConstraint->constant, 100);
    EXPECT_NE(cell->logoImage->image(), nullptr);
}

}  // namespace
}  // namespace tovik
