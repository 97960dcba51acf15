#pragma once
// The drop-down row ("DROP_DOWN", also the form's topic question): the question text, a field that
// shows the chosen option and opens a picker of "Choose..." and the options in place of a keyboard.
// A choice writes `selectedAnswerId` and `answerText` (the option's text) into the question, or
// clears both for "Choose...", reports the picker row through feedbackCellDropDownDidSelectIndex and
// closes the picker. For the topic question the options are the topics the delegate answers.
#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/TextField.h"

namespace tovik {

class FeedbackFormDropDownCell : public BaseFeedbackFormCell,
                                 public platform::PickerViewDataSource,
                                 public platform::PickerViewDelegate {
public:
    static constexpr const char* kChooseTitle = "Choose...";

    FeedbackFormDropDownCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void awakeFromNib() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void updateMarkedAsInvalid() override;
    void syncSelectedAnswers();
    std::optional<std::string> titleForPickerOptionAtIndex(long row);
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel& question, double width);

    long numberOfComponentsInPickerView(platform::PickerView&) override { return 1; }
    long pickerViewNumberOfRowsInComponent(platform::PickerView&, long component) override;
    std::optional<std::string> pickerViewTitleForRow(platform::PickerView&, long row, long component) override;
    void pickerViewDidSelectRow(platform::PickerView&, long row, long component) override;

    std::shared_ptr<platform::Label> titleLabel;
    std::shared_ptr<platform::TextField> textField;
    std::shared_ptr<platform::Label> requiredLabel;
    std::shared_ptr<platform::PickerView> picker;

private:
    std::shared_ptr<FeedbackTopicsModel> topicAt(long position);
    std::shared_ptr<FeedbackAnswersModel> answerAt(long position) const;
};

}  // namespace tovik
