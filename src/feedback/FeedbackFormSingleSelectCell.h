#pragma once
// A single-select row: registered with the form's table, though no question type leads to it. It
// shows the question text in the form's text colour and the required marker; it lists no options
// and records no answer.
#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"

namespace tovik {

class FeedbackFormSingleSelectCell : public BaseFeedbackFormCell {
public:
    FeedbackFormSingleSelectCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel&, double) { return 60; }

    std::shared_ptr<platform::Label> questionTitleLabel;
    std::shared_ptr<platform::Label> requiredLabel;
    std::shared_ptr<platform::TableView> tableView;
    std::shared_ptr<platform::LayoutConstraint> tableViewHeightConstraint;
};

}  // namespace tovik
