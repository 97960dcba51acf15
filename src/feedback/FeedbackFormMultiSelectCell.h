#pragma once
// The multi-select row: "CHECKBOX" (several answers, square boxes) and "RADIO_BUTTON" (one answer,
// circular buttons). An inner table holds one 50-point option row per answer; the answer written
// into the question is the list of chosen answer models in the order chosen, none when empty.
// Binding again to a question that already has answers selects those rows again.
#include <vector>

#include "feedback/BaseFeedbackFormCell.h"
#include "feedback/FeedbackRadioButtonCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/TableView.h"

namespace tovik {

class FeedbackFormMultiSelectCell : public BaseFeedbackFormCell,
                                    public platform::TableViewDataSource,
                                    public platform::TableViewDelegate {
public:
    FeedbackFormMultiSelectCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void prepareForReuse() override;
    void awakeFromNib() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void syncSelectedAnswers();
    void updateMarkedAsInvalid() override;
    bool isCheckbox() const;
    void addAnswer(std::size_t position);
    void addAnswerModel(const std::shared_ptr<FeedbackAnswersModel>& answer);
    void removeAnswer(std::size_t position);
    const std::vector<std::shared_ptr<FeedbackAnswersModel>>& chosenAnswers() const { return chosen_; }
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel& question, double width);

    long numberOfSectionsInTableView(platform::TableView&) override { return 1; }
    long tableViewNumberOfRowsInSection(platform::TableView&, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView&,
                                                                          const platform::IndexPath&) override;
    double tableViewHeightForRowAtIndexPath(platform::TableView& table, const platform::IndexPath& indexPath) override;
    // The option rows' heights together, in an option table `width` points wide.
    static double optionsHeight(const FeedbackQuestionsModel& question, double width);
    void tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;
    void tableViewDidDeselectRowAtIndexPath(platform::TableView&, const platform::IndexPath&) override;

    std::shared_ptr<platform::Label> questionTitleLabel;
    std::shared_ptr<platform::Label> requiredLabel;
    std::shared_ptr<platform::TableView> tableView;
    std::shared_ptr<platform::LayoutConstraint> tableViewHeightConstraint;

private:
    void writeAnswer();
    double optionsWidth() const;
    std::vector<std::shared_ptr<FeedbackAnswersModel>> chosen_;
};

}  // namespace tovik
