#pragma once
// A fixed feedback screen: the user picks the kind of feedback in a picker of four entries and the
// screen shows that kind's section with the submit section. Nothing in the library opens it; what
// its sections hold is the screen's layout (here: a title label first, then the sections), and it
// gives them no behaviour beyond showing and hiding.
#include <optional>
#include <string>

#include "feedback/FeedbackViewController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/StackView.h"
#include "platform/ui/TextField.h"

namespace tovik {

class FeedbackFormViewController : public FeedbackViewController,
                                   public platform::PickerViewDataSource,
                                   public platform::PickerViewDelegate {
public:
    static constexpr double kLayoutDuration = 0.3;
    static constexpr double kLayoutDelay = 0.15;
    static constexpr double kHiddenAlpha = 0.1;

    FeedbackFormViewController();
    static platform::Class* staticClass();

    void loadView() override;
    void viewDidLoad() override;
    // "Choose...", "I have a suggestion", "Something is wrong with the App",
    // "I'd like to share a positive experience"; the empty text for any other row.
    static std::string titleForPickerOptionAtIndex(long row);
    long numberOfComponentsInPickerView(platform::PickerView&) override { return 1; }
    long pickerViewNumberOfRowsInComponent(platform::PickerView&, long) override { return 4; }
    std::optional<std::string> pickerViewTitleForRow(platform::PickerView&, long row, long) override {
        return titleForPickerOptionAtIndex(row);
    }
    void pickerViewDidSelectRow(platform::PickerView&, long row, long component) override;
    void updateLayoutForDefault();
    void updateLayoutForSuggestion();
    void updateLayoutForSomethingWrong();
    void updateLayoutForPositiveExperience();

    std::shared_ptr<platform::PickerView> picker;
    // Outlets of the screen.
    std::shared_ptr<platform::TextField> feedbackTypeTextfield;
    std::shared_ptr<platform::StackView> mainStackView;
    std::shared_ptr<platform::StackView> suggestionStackView;
    std::shared_ptr<platform::StackView> somethingWrongStackView;
    std::shared_ptr<platform::StackView> positiveExperience;
    std::shared_ptr<platform::StackView> submitStackView;

private:
    void showOnly(const std::shared_ptr<platform::StackView>& section);
};

}  // namespace tovik
