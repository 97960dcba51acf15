/*
 * Runs a feedback form from opening to thank-you page. It fetches the matching form, flattens its
 * questions and the form's own rows into a list for the table, and rebuilds that list when the
 * topic or page changes. Cells write answers into the shared question models; Submit reads them
 * back, marks what is missing or posts the result. Work finished on the transport's queue is
 * handed to the main thread before it touches the rows. A one-way closing flag stops late results
 * from reopening a screen that is going away.
 */
#include "feedback/FeedbackContainerViewController.h"

#include <mutex>

#include "TovikSDK/Tovik.h"
#include "core/SDKConfigManager.h"
#include "core/Session.h"
#include "core/SessionManager.h"
#include "core/config/ConfigurationModel.h"
#include "feedback/BaseFeedbackFormCell.h"
#include "feedback/FeedbackAPIManager.h"
#include "feedback/FeedbackCellNibs.h"
#include "feedback/FeedbackFormId.h"
#include "feedback/FeedbackFormSubmitCell.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/logging/Log.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/KeyboardManager.h"
#include "platform/ui/ViewAnimation.h"

namespace tovik {

using platform::Color;
using platform::IndexPath;
using Questions = std::vector<std::shared_ptr<FeedbackQuestionsModel>>;

namespace {

// Guards gTracker, which is shared by all instances of this screen rather than held by one.
std::mutex gTrackerMutex;
FeedbackContainerViewController::EventTracker gTracker;

// A question without a type matches no type, so callers need no null check of their own.
bool isType(const FeedbackQuestionsModel& q, const char* type) { return q.questionType && *q.questionType == type; }

// The form's own rows are question models too, so they pass through the same arrays, cells and
// height lookup as real questions.
std::shared_ptr<FeedbackQuestionsModel> makeRow(const char* type, std::optional<std::string> text) {
    auto row = std::make_shared<FeedbackQuestionsModel>();
    row->questionType = std::string(type);
    row->questionText = std::move(text);
    return row;
}

bool presentAndNotEmpty(const std::optional<std::string>& s) { return s && !s->empty(); }

// The change goes through the observing setter because a bound cell redraws its mark from that
// announcement; a plain assignment would leave the cell as it was.
void setMarkedAsInvalid(const std::shared_ptr<FeedbackQuestionsModel>& q, bool value) {
    platform::KeyValueObserving::setValue(q, "markedAsInvalid", &FeedbackQuestionsModel::markedAsInvalid, value);
}

}  // namespace

platform::Class* FeedbackContainerViewController::staticClass() {
    static platform::Class* cls =
        platform::Runtime::registerClass("FeedbackContainerViewController", FeedbackViewController::staticClass());
    return cls;
}

FeedbackContainerViewController::FeedbackContainerViewController() { setClass(staticClass()); }

void FeedbackContainerViewController::setEventTracker(EventTracker tracker) {
    std::lock_guard lock(gTrackerMutex);
    gTracker = std::move(tracker);
}

void FeedbackContainerViewController::track(const std::string& name, const std::string& et) {
    const nlohmann::json properties = {{"formid", FeedbackFormId::intValue(feedbackId_)}, {"name", name}, {"et", et}};
    // Copied under the lock and called outside it, so a tracker can replace itself without
    // deadlock.
    EventTracker tracker;
    {
        std::lock_guard lock(gTrackerMutex);
        tracker = gTracker;
    }
    if (tracker) return tracker(name, properties);
    Tovik::mainInstance().track(name, properties);
}

// ---- the screen ---------------------------------------------------------------------------------

void FeedbackContainerViewController::loadView() {
    platform::ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(Color::whiteColor());
    // The table goes in before the activity indicator, so that the indicator lies on top.
    tableView = std::make_shared<platform::TableView>(root->bounds());
    tableView->autoresizesWidth = tableView->autoresizesHeight = true;
    tableView->setBackgroundColor(Color::whiteColor());
    root->addSubview(tableView);
    activityIndicator = std::make_shared<platform::ActivityIndicatorView>(platform::Rect(0, 0, 37, 37));
    activityIndicator->setCenter(platform::Point{root->bounds().midX(), root->bounds().midY()});
    root->addSubview(activityIndicator);
}

void FeedbackContainerViewController::viewDidLoad() {
    FeedbackViewController::viewDidLoad();
    try {
        // The screens keep the light appearance; the platform here has no other.
        activityIndicator->setHidden(false);
        // The indicator turns and the table stays hidden until didReceiveForm swaps them; a screen
        // that closes without a form keeps this state.
        activityIndicator->startAnimating();
        tableView->setHidden(true);
        tableView->setDelegate(sharedAs<platform::TableViewDelegate>());
        tableView->dataSource = sharedAs<platform::TableViewDataSource>();
        tableView->rowHeight = kEstimatedRowHeight;
        // The layouts must be registered before the first reload, because cells are dequeued by
        // these identifiers. openForm comes last, when the table is ready to take rows.
        FeedbackCellNibs::registerNibs(*tableView);
        openForm();
    } catch (const std::exception& e) {
        // The rest of the set-up is abandoned, as the screen would be.
        platform::Log::logger()->debug("Feedback form set-up stopped: {}", e.what());
    }
}

void FeedbackContainerViewController::openForm() {
    auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
    auto section = configuration ? configuration->feedbackConfig : nullptr;
    // Stays false for a missing configuration, a missing section and a list without this form, so
    // these cases share the close at the end.
    bool matched = false;
    if (section && section->instances) {
        for (const auto& instance : *section->instances) {
            if (!instance || !FeedbackFormId::matchesProjectId(feedbackId_, instance->projectId)) continue;
            // Set before the instance is judged usable. A form that is known but switched off
            // closes after the delay, while an unknown one closes at once.
            matched = true;
            // Preview mode opens a form even when it is disabled or not aimed at this platform.
            if ((instance->disabled || !instance->targetingnativeios) && !previewMode_) {
                closeLater(kDelayedCloseSeconds);
                continue;
            }
            // The request holds the screen weakly, so a slow download does not keep a dismissed
            // screen alive.
            std::weak_ptr<FeedbackContainerViewController> weakSelf = sharedAs<FeedbackContainerViewController>();
            FeedbackAPIManager::sharedManager().fetchFeedback(
                instance, [weakSelf, instance](std::shared_ptr<FeedbackDataModel> form) {
                    // On the transport's queue: only hand over; the rows are built on the main thread.
                    auto self = weakSelf.lock();
                    // This first look runs off the main thread and merely saves a needless
                    // hand-over; didReceiveForm checks again, because the screen can close in
                    // between.
                    if (!self || self->isClosing()) return;
                    platform::DispatchQueue::main()->async([weakSelf, form = std::move(form), instance] {
                        if (auto s = weakSelf.lock()) s->didReceiveForm(form, instance);
                    });
                });
        }
    }
    if (!matched) dismissCurrentFeedback();
}

void FeedbackContainerViewController::didReceiveForm(const std::shared_ptr<FeedbackDataModel>& form,
                                                     const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance) {
    if (isClosing()) return;  // closed while it travelled: never shown, never started
    if (!form) return dismissCurrentFeedback();
    // Recorded once a form has arrived, so a failed download does not count as started.
    track(kStartedEventName, "started");
    isShowingFeedback_ = true;
    dataModel_ = form;
    // Kept so that the answers go to the instance this form came from, whatever has been fetched
    // since.
    formInstance_ = instance;
    // The order matters: the rows are built from dataModel_, and the reload then reads the built
    // rows.
    generateDataSourceArray();
    tableView->reloadData();
    activityIndicator->stopAnimating();
    activityIndicator->setHidden(true);
    tableView->setHidden(false);
    // Changes the bottom of the existing inset and puts it back whole, so the other sides keep
    // their values.
    auto inset = tableView->contentInset();
    inset.bottom = kBottomContentInset;
    tableView->setContentInset(inset);
}

void FeedbackContainerViewController::viewWillLayoutSubviews() {
    FeedbackViewController::viewWillLayoutSubviews();
    auto root = viewIfLoaded();
    // Layout can run before the view or table exists.
    if (!root || !tableView) return;
    // The rows stay clear of the screen's rounded corners and sensor housing on the sides (as in
    // landscape); above and below, the table's insets keep them clear while it scrolls under them.
    const auto safe = root->safeAreaInsets();
    const auto b = root->bounds();
    // With a width of 844 and insets of 47 on both sides, the table is 750 wide from x 47. The
    // lower bound of 0 keeps insets wider than the view from giving a negative width.
    const platform::Rect frame(b.minX() + safe.left, b.minY(), std::max(0.0, b.size.width - safe.left - safe.right), b.size.height);
    // Reloading just on a real change keeps an ordinary layout pass from rebuilding the rows.
    if (tableView->frame() != frame) {
        tableView->setFrame(frame);
        tableView->reloadData();  // the rows' heights follow the new width
    }
}

void FeedbackContainerViewController::viewWillAppear(bool animated) {
    FeedbackViewController::viewWillAppear(animated);
    // The keyboard manager is shared by the process, so these settings reach beyond this screen;
    // viewWillDisappear switches the three flags off again.
    auto& keyboard = platform::KeyboardManager::sharedManager();
    keyboard.enable = true;
    keyboard.enableAutoToolbar = true;
    keyboard.shouldResignOnTouchOutside = true;
    keyboard.keyboardDistanceFromTextField = kKeyboardDistance;
}

void FeedbackContainerViewController::viewWillDisappear(bool animated) {
    FeedbackViewController::viewWillDisappear(animated);
    auto& keyboard = platform::KeyboardManager::sharedManager();
    keyboard.enable = false;
    keyboard.enableAutoToolbar = false;
    keyboard.shouldResignOnTouchOutside = false;
}

void FeedbackContainerViewController::viewDidDisappear(bool animated) {
    FeedbackViewController::viewDidDisappear(animated);
    if (presentingViewController()) return;  // covered by what it presents, still showing
    // Also covers a screen removed by someone else: a form still on its way is then dropped, and a
    // later dismissal finds the flag set and does nothing.
    closing_ = true;
    isShowingFeedback_ = false;
}

void FeedbackContainerViewController::closeLater(double seconds) {
    std::weak_ptr<FeedbackContainerViewController> weakSelf = sharedAs<FeedbackContainerViewController>();
    // Held weakly, so the pending timer does not prolong the screen's life; if it has gone by
    // then, nothing happens.
    platform::DispatchQueue::main()->after(seconds, [weakSelf] {
        if (auto self = weakSelf.lock()) self->dismissCurrentFeedback();
    });
}

void FeedbackContainerViewController::dismissCurrentFeedback() {
    isShowingFeedback_ = false;
    // exchange returns the earlier value, so when several callers ask to close, just the first
    // schedules the removal.
    if (closing_.exchange(true)) return;  // already closing
    // Held strongly, unlike in the other callbacks, so that the screen lives until its removal has
    // run.
    auto self = sharedAs<FeedbackContainerViewController>();
    // Queued even when called on the main thread, so that the tap handler or set-up that asked for
    // it finishes before the screen is taken down.
    platform::DispatchQueue::main()->async([self] { self->removeFromViewControllerAnimated(true); });
}

// ---- rows ---------------------------------------------------------------------------------------

std::optional<std::string> FeedbackContainerViewController::cellIdentifierForType(const std::string& type) {
    // Maps a row type to its cell identifier. Checkbox and radio questions share the multi-select
    // cell. A new row type needs an entry here, or its rows are dropped when the list is built.
    static const std::vector<std::pair<std::string, std::string>> table = {
        {kFeedbackQuestionTypeScaled, "FeedbackFormStarRateCell"},
        {kFeedbackQuestionTypeNPS, "FeedbackFormNumberRatingCell"},
        {kFeedbackQuestionTypeDropDown, "FeedbackFormDropDownCell"},
        {kFeedbackQuestionTypeOpenEnd, "FeedbackFormLongTextCell"},
        {kFeedbackQuestionTypeCheckbox, "FeedbackFormMultiSelectCell"},
        {kFeedbackQuestionTypeContactInfo, "FeedbackFormEmailCell"},
        {kFeedbackQuestionTypeRadioButton, "FeedbackFormMultiSelectCell"},
        {kFeedbackRowTypeImage, "FeedbackFormImageCell"},
        {kFeedbackRowTypeTitle, "FeedbackFormTitleCell"},
        {kFeedbackRowTypeSubmit, "FeedbackFormSubmitCell"},
        {kFeedbackRowTypePoweredBy, "FeedbackFormPoweredByTovikCell"},
        {kFeedbackRowTypeSubTitle, "FeedbackFormSubTitleCell"},
        {kFeedbackRowTypeThankYou, "FeedbackFormThankYouCell"},
        {kFeedbackRowTypeRequiredFields, "FeedbackFormRequiredFieldsCell"},
    };
    for (const auto& [t, identifier] : table)
        if (t == type) return identifier;
    return std::nullopt;
}

Questions FeedbackContainerViewController::questionsForTopic(const std::shared_ptr<FeedbackTopicsModel>& topic) const {
    if (!topic || !dataModel_ || !dataModel_->fb || !dataModel_->fb->topics) return {};
    // Topics are compared by identity, so a topic object from another form yields no questions
    // even if its contents are equal.
    for (const auto& t : *dataModel_->fb->topics)
        if (t == topic) return t->questions.value_or(Questions{});
    return {};
}

Questions FeedbackContainerViewController::questionsForSelectedTopic() const { return questionsForTopic(selectedTopic_); }

std::shared_ptr<FeedbackTopicsModel> FeedbackContainerViewController::topicForOrder(std::uint64_t order) const {
    if (!dataModel_ || !dataModel_->fb || !dataModel_->fb->topics) return nullptr;
    // The first topic with that order wins; duplicates after it are not reached.
    for (const auto& t : *dataModel_->fb->topics)
        if (t && t->topicOrder == order) return t;
    return nullptr;
}

std::string FeedbackContainerViewController::cellIdentifierForIndex(std::size_t index) const {
    // An index past the end gives an empty identifier instead of reading outside the array.
    return index < typesArray_.size() ? typesArray_[index] : std::string();
}

void FeedbackContainerViewController::generateDataSourceArray() {
    // Each part of the form may be absent. The rows are still built then, with texts left unset.
    const auto fb = dataModel_ ? dataModel_->fb : nullptr;
    const auto extInfo = dataModel_ && dataModel_->meta ? dataModel_->meta->ext_info : nullptr;
    const std::optional<std::string> logo = fb ? fb->logoPic : std::nullopt;
    Questions rows;

    // The thank-you page replaces the whole list with two rows, so no question or Submit row
    // remains to be answered or tapped. The image row hides its cancel button here.
    if (shouldShowThankYou_) {
        auto image = makeRow(kFeedbackRowTypeImage, logo);
        image->hideCancelButton = true;
        rows.push_back(image);
        auto thanks = makeRow(kFeedbackRowTypeThankYou, fb ? fb->epilogueText : std::nullopt);
        thanks->okButtonText = extInfo ? extInfo->ok : std::nullopt;
        rows.push_back(thanks);
    } else {
        const Questions allMain = fb && fb->questions ? *fb->questions : Questions{};
        const std::vector<std::shared_ptr<FeedbackTopicsModel>> topics =
            fb && fb->topics ? *fb->topics : std::vector<std::shared_ptr<FeedbackTopicsModel>>{};
        // A sole topic is selected without asking. As this runs on each rebuild, choosing the
        // "Choose..." row in such a form does not remove the topic's questions.
        if (topics.size() == 1) selectedTopic_ = topics.front();
        // Read after the line above, so that a sole topic's questions are already included.
        const Questions topicQuestions = questionsForSelectedTopic();

        // The topic question is the last drop-down of the form's questions, hidden ones included
        // (it selects topics even without a row); a hidden question and a drop-down with a single
        // answer get no row.
        dropDownModel_ = nullptr;
        Questions main;
        for (const auto& q : allMain) {
            if (!q) continue;
            if (isType(*q, kFeedbackQuestionTypeDropDown)) dropDownModel_ = q;
            if (q->hidden) continue;
            if (isType(*q, kFeedbackQuestionTypeDropDown) && q->answers && q->answers->size() == 1) continue;
            main.push_back(q);
        }

        bool legend = false;
        // The legend counts hidden questions and, below, those of topics not selected, so it does
        // not come and go as the user changes topic.
        for (const auto& q : allMain) legend = legend || (q && q->required);
        for (const auto& t : topics)
            if (t && t->questions)
                for (const auto& q : *t->questions) legend = legend || (q && q->required);

        // This is the first drop-down that has a row, whereas dropDownModel_ is the last one of
        // the form; with several drop-downs they can differ. It affects just the row order.
        std::shared_ptr<FeedbackQuestionsModel> firstDropDown;
        for (const auto& q : main)
            if (isType(*q, kFeedbackQuestionTypeDropDown)) {
                firstDropDown = q;
                break;
            }
        auto heldBack = [&](const FeedbackQuestionsModel& q) {
            if (!firstDropDown) return false;
            // Ratings alone are held back. Other question types keep their place whatever their
            // order.
            if (!isType(q, kFeedbackQuestionTypeNPS) && !isType(q, kFeedbackQuestionTypeScaled)) return false;
            // With the drop-down at order 1, a rating at order 2 waits until after the topic's
            // questions. With it at order 2, a rating at order 1 stays above and one at order 3
            // waits. A drop-down at any other order holds nothing back.
            return (firstDropDown->questionOrder == 1 && q.questionOrder >= 2) ||
                   (firstDropDown->questionOrder == 2 && q.questionOrder >= 3);
        };

        auto image = makeRow(kFeedbackRowTypeImage, logo);
        image->hideCancelButton = false;
        rows.push_back(image);
        // Title and subtitle get a row just when they have text, so the form shows no blank rows.
        if (fb && presentAndNotEmpty(fb->feedbackTitle)) rows.push_back(makeRow(kFeedbackRowTypeTitle, fb->feedbackTitle));
        if (fb && presentAndNotEmpty(fb->prologueText)) rows.push_back(makeRow(kFeedbackRowTypeSubTitle, fb->prologueText));
        if (legend) rows.push_back(makeRow(kFeedbackRowTypeRequiredFields, std::nullopt));
        // The final order is ordinary questions, topic questions, held-back ratings, then Submit
        // and the powered-by row. Both groups keep the order they had in the form.
        Questions held;
        for (const auto& q : main) {
            if (heldBack(*q)) held.push_back(q);
            else rows.push_back(q);
        }
        for (const auto& q : topicQuestions)
            if (q) rows.push_back(q);
        for (const auto& q : held) rows.push_back(q);
        rows.push_back(makeRow(kFeedbackRowTypeSubmit, extInfo ? extInfo->submit : std::nullopt));
        rows.push_back(makeRow(kFeedbackRowTypePoweredBy, extInfo ? extInfo->poweredBy : std::nullopt));
    }

    Questions questions;
    std::vector<std::string> types;
    for (const auto& q : rows) {
        // The question and its identifier are added together or not at all. This keeps the two
        // arrays the same length, with an index meaning the same row in both.
        auto identifier = q->questionType ? cellIdentifierForType(*q->questionType) : std::nullopt;
        if (!identifier) continue;  // a type this version does not know gets no row
        questions.push_back(q);
        types.push_back(*identifier);
    }
    // Replaced after both lists are complete; the table must be reloaded afterwards, since its row
    // count comes from typesArray_.
    allQuestions_ = std::move(questions);
    typesArray_ = std::move(types);
}

std::optional<Color> FeedbackContainerViewController::colorFromHexString(const std::optional<std::string>& text) {
    if (!text || text->empty()) return std::nullopt;
    // The first character is skipped without being checked. "#1B1420" gives the bytes 27, 20 and
    // 32; a lone "#" has no digits and gives black.
    std::size_t i = 1;  // the number sign
    // Accepts "0x" or "0X" after the sign, if both characters are there.
    if (i + 1 < text->size() && (*text)[i] == '0' && ((*text)[i + 1] == 'x' || (*text)[i + 1] == 'X')) i += 2;
    std::uint64_t value = 0;
    for (; i < text->size(); ++i) {
        const char c = (*text)[i];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else break;
        // Capped at 32 bits, so a long text cannot overflow. Eight digits such as "#FF112233" lose
        // their top byte below and give 0x112233; a value beyond the cap becomes white.
        value = std::min<std::uint64_t>(value * 16 + static_cast<std::uint64_t>(digit), 0xFFFFFFFFu);
    }
    const auto rgb = static_cast<std::uint32_t>(value);
    return Color(((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0, 1);
}

std::shared_ptr<FeedbackFormConfigModel> FeedbackContainerViewController::formConfig() const {
    return dataModel_ && dataModel_->fb ? dataModel_->fb->formConfig : nullptr;
}

// ---- table --------------------------------------------------------------------------------------

long FeedbackContainerViewController::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(typesArray_.size());
}

std::shared_ptr<platform::TableViewCell> FeedbackContainerViewController::tableViewCellForRowAtIndexPath(
    platform::TableView& table, const IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    auto cell = table.dequeueReusableCell(cellIdentifierForIndex(row), indexPath);
    if (auto formCell = std::dynamic_pointer_cast<BaseFeedbackFormCell>(cell)) {
        // The delegate is set before the question, because binding calls the cell back at once and
        // a cell asking for its accent colour without a delegate would cache red.
        formCell->setFeedbackDelegate(sharedAs<FeedbackCellDelegate>());
        if (row < allQuestions_.size()) formCell->setQuestion(allQuestions_[row]);
    }
    if (auto submit = std::dynamic_pointer_cast<FeedbackFormSubmitCell>(cell)) {
        // Cells are reused, so both states are set again from the controller, which holds them
        // while the row is off screen.
        submit->setSubmitEnabled(!submitting_);
        submit->setSendFailureShown(sendFailed_);
    }
    return cell;
}

double FeedbackContainerViewController::tableViewHeightForRowAtIndexPath(platform::TableView& table,
                                                                        const IndexPath& indexPath) {
    const auto row = static_cast<std::size_t>(indexPath.row);
    // A row outside the list gets the estimate, which also keeps the reads below within both
    // arrays.
    if (row >= allQuestions_.size()) return kEstimatedRowHeight;
    const double width = table.bounds().size.width;
    const double height = FeedbackCellNibs::heightForRow(typesArray_[row], *allQuestions_[row], width);
    // The failure line is shown inside the Submit cell, so the row grows by its height for this
    // width while the flag is set. A reload has to follow each change of the flag.
    if (sendFailed_ && isType(*allQuestions_[row], kFeedbackRowTypeSubmit))
        return height + FeedbackFormSubmitCell::sendFailureHeight(width);
    return height;
}

void FeedbackContainerViewController::reloadWithCrossDissolve(std::function<void()> after) {
    auto table = tableView;
    // Without a table the follow-up action does not run either.
    if (!table) return;  // no screen loaded: the rows alone change
    platform::ViewAnimation::transitionWithView(
        table, kCrossDissolveSeconds, platform::kViewAnimationOptionTransitionCrossDissolve,
        [table] { table->reloadData(); },
        [after = std::move(after)](bool) {
            if (after) after();
        });
}

// ---- cell delegate ------------------------------------------------------------------------------

std::optional<Color> FeedbackContainerViewController::backgroundColorForFeedbackCell(BaseFeedbackFormCell&) {
    // No configuration, or one without a usable text, gives none. The cell then decides, since the
    // delegate did answer.
    auto config = formConfig();
    return config ? colorFromHexString(config->backgroundColor) : std::nullopt;
}

std::optional<Color> FeedbackContainerViewController::fontColorForFeedbackCell(BaseFeedbackFormCell&) {
    auto config = formConfig();
    return config ? colorFromHexString(config->fontColor) : std::nullopt;
}

std::shared_ptr<FeedbackTopicsModel> FeedbackContainerViewController::feedbackCellDropDownTopicForIndex(
    BaseFeedbackFormCell& cell, std::size_t index) {
    // Other drop-downs in the form do not select topics, so they get no topic here.
    if (!dropDownModel_ || cell.question() != dropDownModel_) return nullptr;
    // The position is matched against topicOrder, not used as an index into the topic list.
    return topicForOrder(index);
}

void FeedbackContainerViewController::feedbackCellDropDownDidSelectIndex(BaseFeedbackFormCell& cell, std::size_t index) {
    if (!dropDownModel_ || cell.question() != dropDownModel_) return;
    // Cleared first, so the "Choose..." row at index 0, or an answer without a topic, removes the
    // earlier topic's questions.
    selectedTopic_ = nullptr;
    // The topic is found through the answer id stored in the question, so the cell must have
    // stored its choice before this call. A topic without an answer id is passed over; otherwise
    // it would match a question with no choice, as two empty optionals are equal.
    if (index != 0 && dataModel_ && dataModel_->fb && dataModel_->fb->topics)
        for (const auto& t : *dataModel_->fb->topics)
            if (t && t->topicAnswerId && t->topicAnswerId == dropDownModel_->selectedAnswerId) {
                selectedTopic_ = t;
                break;
            }
    // The rows are rebuilt before the transition, whose reload reads them.
    generateDataSourceArray();
    reloadWithCrossDissolve();
}

void FeedbackContainerViewController::feedbackCellDidTapSubmit(BaseFeedbackFormCell& cell) {
    if (!cell.question() || !isType(*cell.question(), kFeedbackRowTypeSubmit)) return;
    if (submitting_) return;  // the answers are on their way: one submission per tap sequence
    // A preview checks the answers the same way but sends nothing.
    validateAnswers(!previewMode_);
}

void FeedbackContainerViewController::feedbackCellDidTapThankYouOK(BaseFeedbackFormCell&) {
    // Cleared so that a later rebuild would produce the form and not the thank-you page.
    shouldShowThankYou_ = false;
    dismissCurrentFeedback();
}

void FeedbackContainerViewController::feedbackCellDidTapClose(BaseFeedbackFormCell&) {
    // Checked before the dismissal sets the flag, so a second tap while closing records nothing
    // more.
    if (!isClosing()) track(kAbandonedEventName, "abandoned");
    dismissCurrentFeedback();
}

// ---- validation and submission ------------------------------------------------------------------

FeedbackContainerViewController::Evaluation FeedbackContainerViewController::evaluateAnswers() {
    // Walks the rows as shown, so hidden questions and those of unselected topics are neither
    // checked nor sent.
    nlohmann::json responses = nlohmann::json::array();
    Questions invalid;
    bool valid = true;

    auto single = [](const FeedbackQuestionsModel& q) {
        nlohmann::json r = nlohmann::json::object();
        // Missing values leave their key out instead of sending null; "required" is present in
        // each response.
        if (q.selectedAnswerId) r["answerId"] = *q.selectedAnswerId;
        if (q.id) r["questionId"] = *q.id;
        if (q.questionText) r["questionText"] = *q.questionText;
        r["required"] = q.required;
        if (const auto* text = q.answerString()) r["answerText"] = *text;
        return r;
    };

    for (const auto& q : allQuestions_) {
        const std::string type = q->questionType.value_or("");
        if (type == kFeedbackQuestionTypeScaled || type == kFeedbackQuestionTypeNPS || type == kFeedbackQuestionTypeOpenEnd ||
            type == kFeedbackQuestionTypeDropDown) {
            // Marks are cleared here but set in showInvalidAnswers, so evaluating alone does not
            // mark a row invalid. A required question without an answer still adds a response,
            // though the body is then not sent.
            if (q->required && !q->hasAnswer()) {
                invalid.push_back(q);
                valid = false;
            } else {
                setMarkedAsInvalid(q, false);
            }
            // An optional question left blank is sent as well, without its answer keys.
            responses.push_back(single(*q));
        } else if (type == kFeedbackQuestionTypeCheckbox || type == kFeedbackQuestionTypeRadioButton) {
            if (q->required && !q->hasAnswer()) {
                invalid.push_back(q);
                // A choice question adds one response for each chosen answer: two ticked boxes
                // give two entries with the same questionId. With nothing chosen it adds none.
                valid = false;
            } else if (const auto* chosen = q->chosenAnswers()) {
                setMarkedAsInvalid(q, false);
                for (const auto& answer : *chosen) {
                    nlohmann::json r = nlohmann::json::object();
                    if (answer && answer->id) r["answerId"] = *answer->id;
                    if (q->id) r["questionId"] = *q->id;
                    if (q->questionText) r["questionText"] = *q->questionText;
                    r["required"] = q->required;
                    if (answer && answer->label) r["answerText"] = *answer->label;
                    responses.push_back(std::move(r));
                }
            }
        } else if (type == kFeedbackQuestionTypeContactInfo) {
            const auto* text = q->answerString();
            // An optional address may be left empty, but once text is entered it must be valid. So
            // "abc" with emailValid false blocks the form even when the question is not required.
            if ((q->required && !q->hasAnswer()) || (!q->emailValid && text && !text->empty())) {
                invalid.push_back(q);
                valid = false;
            } else if (q->emailValid) {
                setMarkedAsInvalid(q, false);
            }
            responses.push_back(single(*q));
        }
        // The form's own rows are never invalid and add nothing.
    }

    const auto fb = dataModel_ ? dataModel_->fb : nullptr;
    nlohmann::json body = nlohmann::json::object();
    if (fb && fb->siteKey) body["siteKey"] = *fb->siteKey;
    if (fb && fb->feedbackId) body["mid"] = *fb->feedbackId;
    // Both identifiers carry the same session id, and both are left out when there is no current
    // session.
    if (auto session = SessionManager::sharedManager().currentSession()) {
        body["globalId"] = session->sessionId();
        body["sessionId"] = session->sessionId();
    }
    body["url"] = "FeedbackContainerViewController";
    body["version"] = fb ? fb->publishedVersion : 0;
    body["libraryName"] = "iOS";
    body["responses"] = std::move(responses);
    // The body is built for invalid answers too; validateAnswers decides whether it is used.
    return {valid, std::move(invalid), std::move(body)};
}

void FeedbackContainerViewController::validateAnswers(bool submit) {
    auto evaluation = evaluateAnswers();
    // Invalid answers end the attempt in preview mode as well.
    if (!evaluation.valid) return showInvalidAnswers(evaluation.invalid);
    if (submit) return submitFeedback(evaluation.body);
    std::weak_ptr<FeedbackContainerViewController> weakSelf = sharedAs<FeedbackContainerViewController>();
    // Queued so that the tap on Submit finishes before its row is replaced.
    platform::DispatchQueue::main()->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->showThankYouPage();
    });
}

void FeedbackContainerViewController::showInvalidAnswers(const Questions& questions) {
    // Every missing answer is marked, but the table scrolls to one: the first in the list, which
    // is also the topmost because evaluateAnswers collects in row order.
    for (const auto& q : questions) setMarkedAsInvalid(q, true);
    if (questions.empty() || !tableView) return;
    for (std::size_t i = 0; i < allQuestions_.size(); ++i)
        if (allQuestions_[i] == questions.front()) {
            tableView->scrollToRowAtIndexPath(IndexPath{0, static_cast<long>(i)}, true);
            break;
        }
}

void FeedbackContainerViewController::submitFeedback(const nlohmann::json& body) {
    if (submitting_) return;
    std::string text;
    try {
        // dump throws when a string is not valid UTF-8, so this can fail on text from the form or
        // the user.
        text = body.dump();
    } catch (const std::exception& e) {
        // Nothing is sent; the form stays open with its answers.
        platform::Log::logger()->error("Feedback not submitted: the answers could not be serialised: {}", e.what());
        return;
    }
    // Set after serialising, so that the return above does not leave Submit disabled, and before
    // sending, because an unsent request completes at once on this thread.
    submitting_ = true;
    if (sendFailed_) {
        // A new try: the line about the last one goes.
        sendFailed_ = false;
        // Reloading gives the Submit row back its normal height.
        if (tableView) tableView->reloadData();
    }
    updateSubmitButtons();
    std::weak_ptr<FeedbackContainerViewController> weakSelf = sharedAs<FeedbackContainerViewController>();
    // The completion may run here or on the transport's queue, so the state below is changed in a
    // main-queue block in both cases.
    FeedbackAPIManager::sharedManager().submitFeedback(text, feedbackId_, formInstance_, [weakSelf](bool accepted) {
        platform::DispatchQueue::main()->async([weakSelf, accepted] {
            auto self = weakSelf.lock();
            if (!self) return;
            // Cleared on both outcomes before anything else, so that a failed try can be repeated.
            self->submitting_ = false;
            // The thank-you page only for answers the service has; otherwise the form stays with its
            // answers and its Submit enabled again, to be sent again.
            if (accepted && !self->isClosing()) return self->showThankYouPage();
            if (!accepted) {
                // Said above Submit, so the user knows the answers are still here, unsent.
                self->sendFailed_ = true;
                // The reload makes room for the failure line and shows it.
                if (self->tableView) self->tableView->reloadData();
            }
            // Reached after a failure, and after an acceptance that arrives while the screen is
            // closing.
            self->updateSubmitButtons();
        });
    });
}

void FeedbackContainerViewController::updateSubmitButtons() {
    if (!tableView) return;
    // Only cells on screen are touched; a Submit row scrolled in later takes its state when its
    // cell is prepared.
    for (const auto& cell : tableView->visibleCells())
        if (auto submit = std::dynamic_pointer_cast<FeedbackFormSubmitCell>(cell)) submit->setSubmitEnabled(!submitting_);
}

void FeedbackContainerViewController::showThankYouPage() {
    // Must be set before the rows are generated, as it selects which list is built.
    shouldShowThankYou_ = true;
    generateDataSourceArray();
    auto table = tableView;
    // Scrolls to the top after the transition, since the user was down at Submit in a list that
    // may have been longer. The row count is checked because scrolling needs a row to aim at.
    reloadWithCrossDissolve([table] {
        if (table && table->numberOfRowsInSection(0) > 0) table->scrollToRowAtIndexPath(IndexPath{0, 0}, true);
    });
}

}  // namespace tovik
