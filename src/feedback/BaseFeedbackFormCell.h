#pragma once
// The base of every form row: holds the question it shows (and answers into), the form controller
// as its delegate, the observation of the question's `markedAsInvalid`, and the form's colours.
//
// Binding (setQuestion): the same model again changes nothing; a new one ends the observation of
// the old, and is observed with an initial call, so updateMarkedAsInvalid runs once at once and
// after every assignment of `markedAsInvalid` that the form announces (KeyValueObserving::setValue).
// The observation ends with the cell or with the model.
//
// The cells are built in code with the outlets their layouts name (the stand-in for nib loading);
// awakeFromNib runs once after the table's factory made one. Main thread only.
#include <memory>
#include <optional>
#include <string>

#include "feedback/FeedbackCellDelegate.h"
#include "feedback/FeedbackQuestionsModel.h"
#include "platform/foundation/KeyValueObserving.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableViewCell.h"

namespace tovik {

class BaseFeedbackFormCell : public platform::TableViewCell {
public:
    BaseFeedbackFormCell();
    ~BaseFeedbackFormCell() override;
    static platform::Class* staticClass();

    void awakeFromNib() override;
    // Puts the outlets into the content view (once, first thing of awakeFromNib: a view can take
    // subviews only once it is owned).
    virtual void addOutlets() {}
    virtual void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question);
    const std::shared_ptr<FeedbackQuestionsModel>& question() const { return question_; }
    // Redraws the invalid mark; the base does nothing.
    virtual void updateMarkedAsInvalid() {}

    // The form's accent colour, red without a delegate that answers, none when it answers none.
    std::optional<platform::Color> selectedColor();
    // The form's text colour, black without a delegate that answers.
    std::optional<platform::Color> fontColor();
    // The fixed text colour 27, 20, 32.
    static platform::Color defaultFontColor();
    // The title colour of a button or rating filled with `fill`: white on a fill; without one the
    // form's text colour (the fixed one when the form has none), so that the title stays visible.
    platform::Color titleColorForFill(const std::optional<platform::Color>& fill);
    // Fills a button of the form with `fill` and titles it to match; an unfilled one is outlined in
    // its title colour so that it still reads as a button.
    void applyButtonFill(platform::Button& button, const std::optional<platform::Color>& fill);

    std::shared_ptr<FeedbackCellDelegate> feedbackDelegate() const { return feedbackDelegate_.lock(); }
    void setFeedbackDelegate(const std::shared_ptr<FeedbackCellDelegate>& d) { feedbackDelegate_ = d; }
    platform::KVOController* observationController() const { return kvoController_.get(); }

    // Space around the cells' content.
    static constexpr double kPadding = 20;

protected:
    // Whether an override should bind `question`: not none and not the model already held.
    bool isNewQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) const {
        return question && question != question_;
    }
    // Shows the required marker exactly when the question is required.
    static void showRequired(const std::shared_ptr<platform::View>& requiredLabel, const FeedbackQuestionsModel& q);
    // A required marker "*" in system red.
    static std::shared_ptr<class platform::Label> makeRequiredLabel();
    // A question text label (multi-line, bold 17).
    static std::shared_ptr<class platform::Label> makeQuestionLabel();
    // Lays `label` out across the content width from `y`; returns the y below it.
    double layoutQuestionLabel(const std::shared_ptr<platform::Label>& label, const std::shared_ptr<platform::View>& required,
                               double y);

private:
    std::shared_ptr<FeedbackQuestionsModel> question_;
    std::weak_ptr<FeedbackCellDelegate> feedbackDelegate_;
    std::unique_ptr<platform::KVOController> kvoController_;
    bool outletsAdded_ = false;
    std::optional<platform::Color> selectedColorCache_;
    std::optional<platform::Color> fontColorCache_;
};

}  // namespace tovik
