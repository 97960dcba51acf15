#pragma once
// The form controller: shows one feedback form in a table of cells.
//
// When its view loads it finds the form's instances in the feedback configuration (the form id
// text's integer value against each instance's `projectId`), fetches each matching instance's form
// (a disabled or non-iOS instance only in preview mode; otherwise the form closes 1 s later), and
// closes at once when none matches. An arriving form records "Feedback Started", makes
// isShowingFeedback YES (the video's masks go on), builds the rows and shows the
// table. The close button records "Feedback Abandoned". Submit validates every row; a valid form's
// answers are posted to the instance whose form is shown, and the thank-you page replaces the form
// once the service has accepted them (in preview mode at once, nothing sent). While they are on their
// way the Submit button is disabled; a refused or lost post enables it again, the answers kept, and
// a line above Submit says they could not be sent and can be sent again (gone at the next try).
// The table keeps its rows inside the screen's safe area on the left and right.
//
// Threads: the fetch answer arrives on the transport's queue and is handed to the main queue; the
// rows (`_allQuestions`, `_typesArray`) are built and read on the main thread only. Once closing has
// begun, a late form is ignored (isShowingFeedback stays NO) and closing again does nothing. A form
// that the host takes away itself (dismissing its presenter's presentation) has closed too: once it
// has disappeared unpresented it is no longer showing, and a form arriving after that is not shown.
// isShowingFeedback may be read from any thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/config/FeedbackInstancesConfigurationModel.h"
#include "feedback/FeedbackCellDelegate.h"
#include "feedback/FeedbackDataModel.h"
#include "feedback/FeedbackViewController.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/TableView.h"

namespace tovik {

class FeedbackContainerViewController : public FeedbackViewController,
                                        public platform::TableViewDataSource,
                                        public platform::TableViewDelegate,
                                        public FeedbackCellDelegate {
public:
    using EventTracker = std::function<void(const std::string& name, const nlohmann::json& properties)>;

    static constexpr const char* kStartedEventName = "Feedback Started";
    static constexpr const char* kAbandonedEventName = "Feedback Abandoned";
    static constexpr double kEstimatedRowHeight = 80;
    static constexpr double kBottomContentInset = 60;
    static constexpr double kKeyboardDistance = 40;
    static constexpr double kDelayedCloseSeconds = 1.0;
    static constexpr double kCrossDissolveSeconds = 0.35;

    FeedbackContainerViewController();
    static platform::Class* staticClass();

    // Replaces how the form's events are recorded (tests); null restores the facade's track.
    static void setEventTracker(EventTracker tracker);

    void loadView() override;
    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;

    bool isShowingFeedback() const { return isShowingFeedback_.load(); }
    bool isClosing() const { return closing_.load(); }
    void dismissCurrentFeedback();

    // ---- rows (main thread) ----
    void generateDataSourceArray();
    std::vector<std::shared_ptr<FeedbackQuestionsModel>> questionsForTopic(const std::shared_ptr<FeedbackTopicsModel>& topic) const;
    std::vector<std::shared_ptr<FeedbackQuestionsModel>> questionsForSelectedTopic() const;
    std::shared_ptr<FeedbackTopicsModel> topicForOrder(std::uint64_t order) const;
    std::string cellIdentifierForIndex(std::size_t index) const;
    // The cell identifier of a row type, none for a type outside the table.
    static std::optional<std::string> cellIdentifierForType(const std::string& questionType);
    static std::optional<platform::Color> colorFromHexString(const std::optional<std::string>& text);

    // ---- answers (main thread) ----
    // What the rules make of the rows' answers: whether the form is valid, the invalid questions in
    // row order, and the submission body (also for an invalid form). Clears the marks the rules clear.
    struct Evaluation {
        bool valid = true;
        std::vector<std::shared_ptr<FeedbackQuestionsModel>> invalid;
        nlohmann::json body;
    };
    Evaluation evaluateAnswers();
    void validateAnswers(bool submit);
    void showInvalidAnswers(const std::vector<std::shared_ptr<FeedbackQuestionsModel>>& questions);
    void submitFeedback(const nlohmann::json& body);
    void showThankYouPage();

    // The fetched form arrives (main thread): shown unless closing has begun; none closes the form.
    void didReceiveForm(const std::shared_ptr<FeedbackDataModel>& form,
                        const std::shared_ptr<FeedbackInstancesConfigurationModel>& instance);

    // State, for tests and the developer tools.
    const std::vector<std::shared_ptr<FeedbackQuestionsModel>>& allQuestions() const { return allQuestions_; }
    const std::vector<std::string>& typesArray() const { return typesArray_; }
    const std::shared_ptr<FeedbackDataModel>& dataModel() const { return dataModel_; }
    const std::shared_ptr<FeedbackTopicsModel>& selectedTopic() const { return selectedTopic_; }
    const std::shared_ptr<FeedbackQuestionsModel>& dropDownModel() const { return dropDownModel_; }
    bool shouldShowThankYou() const { return shouldShowThankYou_; }
    bool isSubmitting() const { return submitting_; }
    // The last post was refused or lost: a line above Submit says so until the next try.
    bool isShowingSendFailure() const { return sendFailed_; }
    // Test seam: set the form as a fetch would have (main thread).
    void setDataModelForTesting(std::shared_ptr<FeedbackDataModel> form) { dataModel_ = std::move(form); }

    // ---- table ----
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                          const platform::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;

    // ---- FeedbackCellDelegate ----
    bool implements(Operation) const override { return true; }
    std::optional<platform::Color> backgroundColorForFeedbackCell(BaseFeedbackFormCell&) override;
    std::optional<platform::Color> fontColorForFeedbackCell(BaseFeedbackFormCell&) override;
    void feedbackCellDropDownDidSelectIndex(BaseFeedbackFormCell& cell, std::size_t index) override;
    std::shared_ptr<FeedbackTopicsModel> feedbackCellDropDownTopicForIndex(BaseFeedbackFormCell& cell, std::size_t index) override;
    void feedbackCellDidTapSubmit(BaseFeedbackFormCell& cell) override;
    void feedbackCellDidTapThankYouOK(BaseFeedbackFormCell& cell) override;
    void feedbackCellDidTapClose(BaseFeedbackFormCell& cell) override;

    // Outlets of the screen.
    std::shared_ptr<platform::TableView> tableView;
    std::shared_ptr<platform::ActivityIndicatorView> activityIndicator;

private:
    void openForm();
    void closeLater(double seconds);
    void track(const std::string& name, const std::string& et);
    void reloadWithCrossDissolve(std::function<void()> after = nullptr);
    // Submit is disabled while the answers are being sent (the cells that are not on screen take the
    // state when they are configured).
    void updateSubmitButtons();
    std::shared_ptr<FeedbackFormConfigModel> formConfig() const;

    std::shared_ptr<FeedbackDataModel> dataModel_;
    std::shared_ptr<FeedbackInstancesConfigurationModel> formInstance_;  // whose form is shown
    std::vector<std::shared_ptr<FeedbackQuestionsModel>> allQuestions_;
    std::vector<std::string> typesArray_;
    std::shared_ptr<FeedbackTopicsModel> selectedTopic_;
    std::shared_ptr<FeedbackQuestionsModel> dropDownModel_;
    bool shouldShowThankYou_ = false;
    bool submitting_ = false;
    bool sendFailed_ = false;
    std::atomic<bool> isShowingFeedback_{false};
    std::atomic<bool> closing_{false};
};

}  // namespace tovik
