#include "feedback/FeedbackFormViewController.h"

#include <algorithm>

#include "platform/runtime/Runtime.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewAnimation.h"

namespace tovik {

using platform::Rect;
using platform::StackView;

platform::Class* FeedbackFormViewController::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormViewController", FeedbackViewController::staticClass());
    return cls;
}

FeedbackFormViewController::FeedbackFormViewController() { setClass(staticClass()); }

void FeedbackFormViewController::loadView() {
    platform::ViewController::loadView();
    auto root = view();
    root->setBackgroundColor(platform::Color::whiteColor());
    auto section = [] {
        auto s = std::make_shared<StackView>();
        s->axis = platform::LayoutAxis::Vertical;
        return s;
    };
    mainStackView = section();
    mainStackView->setFrame(Rect(20, 60, root->bounds().size.width - 40, root->bounds().size.height - 120));
    root->addSubview(mainStackView);
    auto header = section();
    feedbackTypeTextfield = std::make_shared<platform::TextField>(Rect(0, 0, 0, 44));
    feedbackTypeTextfield->setPlaceholder(titleForPickerOptionAtIndex(0));
    header->addArrangedSubview(feedbackTypeTextfield);
    suggestionStackView = section();
    somethingWrongStackView = section();
    positiveExperience = section();
    submitStackView = section();
    for (const auto& s : {header, suggestionStackView, somethingWrongStackView, positiveExperience, submitStackView})
        mainStackView->addArrangedSubview(s);
}

void FeedbackFormViewController::viewDidLoad() {
    FeedbackViewController::viewDidLoad();
    picker = std::make_shared<platform::PickerView>(Rect(0, 0, 100, 220));
    picker->dataSource = sharedAs<platform::PickerViewDataSource>();
    picker->delegate = sharedAs<platform::PickerViewDelegate>();
    feedbackTypeTextfield->inputView = picker;
    // The sections were just created visible, so they are hidden here to match the "Choose..."
    // entry.
    updateLayoutForDefault();
}

// The row numbers are shared with the switch in pickerViewDidSelectRow and with the row count of 4
// in the header; a new entry has to be added in all three places.
std::string FeedbackFormViewController::titleForPickerOptionAtIndex(long row) {
    switch (row) {
        case 0: return "Choose...";
        case 1: return "I have a suggestion";
        case 2: return "Something is wrong with the App";
        case 3: return "I'd like to share a positive experience";
        default: return "";
    }
}

void FeedbackFormViewController::pickerViewDidSelectRow(platform::PickerView&, long row, long) {
    feedbackTypeTextfield->setText(titleForPickerOptionAtIndex(row));
    // Row 0 is no choice yet, so the field keeps the focus and the picker stays in use.
    if (row != 0) feedbackTypeTextfield->resignFirstResponder();
    // A strong reference, so the controller lives as long as the delayed animation block does.
    auto self = sharedAs<FeedbackFormViewController>();
    platform::ViewAnimation::animate(kLayoutDuration, kLayoutDelay, platform::kViewAnimationOptionCurveEaseOut, [self, row] {
        switch (row) {
            case 0: self->updateLayoutForDefault(); break;
            case 1: self->updateLayoutForSuggestion(); break;
            case 2: self->updateLayoutForSomethingWrong(); break;
            case 3: self->updateLayoutForPositiveExperience(); break;
            default: break;
        }
        // Laid out inside the block so that the sections' new frames are animated too, not just
        // their alpha.
        self->mainStackView->setNeedsLayout();
        self->mainStackView->layoutIfNeeded();
    });
}

void FeedbackFormViewController::updateLayoutForDefault() {
    for (const auto& s : {suggestionStackView, somethingWrongStackView, positiveExperience, submitStackView}) {
        // The alpha is lowered as well as the section hidden, so that showOnly can later fade it
        // in from 0.1 to 1.
        s->setAlpha(kHiddenAlpha);
        s->setHidden(true);
    }
}

// Expects one of the three kind sections. The other two are dimmed and hidden, while the submit
// section is shown whichever kind is chosen, so going straight from one kind to another needs no
// reset.
void FeedbackFormViewController::showOnly(const std::shared_ptr<StackView>& own) {
    std::vector<std::shared_ptr<StackView>> others;
    for (const auto& s : {suggestionStackView, somethingWrongStackView, positiveExperience})
        if (s != own) others.push_back(s);
    for (const auto& s : others) s->setAlpha(kHiddenAlpha);
    own->setAlpha(1);
    submitStackView->setAlpha(1);
    for (const auto& s : others) s->setHidden(true);
    submitStackView->setHidden(false);
    own->setHidden(false);
    // The submit section two before the end, the kind's section right after the first section. With
    // fewer arranged sections than the positions need (a screen of fewer than two), a section goes to
    // the nearest position there is instead of an index out of range.
    auto moveTo = [this](const std::shared_ptr<StackView>& s, long position) {
        const long count = static_cast<long>(mainStackView->arrangedSubviews().size());
        // std::clamp needs its lower bound to be no higher than its upper one, so an empty stack
        // must give 0 and not -1. With one section, position 1 becomes 0; with five, position 3
        // stays as it is.
        mainStackView->insertArrangedSubview(s, static_cast<std::size_t>(std::clamp(position, 0L, std::max(0L, count - 1))));
    };
    // With the five sections from loadView this asks for index 3. The chosen section is moved
    // last, so its place right after the first section is settled after the submit section's move.
    moveTo(submitStackView, static_cast<long>(mainStackView->arrangedSubviews().size()) - 2);
    moveTo(own, 1);
}

void FeedbackFormViewController::updateLayoutForSuggestion() { showOnly(suggestionStackView); }
void FeedbackFormViewController::updateLayoutForSomethingWrong() { showOnly(somethingWrongStackView); }
void FeedbackFormViewController::updateLayoutForPositiveExperience() { showOnly(positiveExperience); }

}  // namespace tovik
