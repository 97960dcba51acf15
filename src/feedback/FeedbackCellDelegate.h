#pragma once
// What a form cell asks of and reports to the form controller. Every operation is optional: a cell
// asks `implements` before each call and falls back to its own rule when the answer is NO (colours:
// red accent and black text; taps do nothing).
#include <cstddef>
#include <memory>
#include <optional>

#include "platform/graphics/Color.h"

namespace tovik {

class BaseFeedbackFormCell;
class FeedbackTopicsModel;

class FeedbackCellDelegate {
public:
    enum class Operation {
        BackgroundColor,       // backgroundColorForFeedbackCell
        FontColor,             // fontColorForFeedbackCell
        DropDownDidSelect,     // feedbackCellDropDownDidSelectIndex
        DropDownTopicForIndex, // feedbackCellDropDownTopicForIndex
        DidTapSubmit,          // feedbackCellDidTapSubmit
        DidTapThankYouOK,      // feedbackCellDidTapThankYouOK
        DidTapClose,           // feedbackCellDidTapClose
    };

    virtual ~FeedbackCellDelegate() = default;
    virtual bool implements(Operation operation) const = 0;

    // The form's accent colour (button fills, the chosen rating, the option indicator), or none.
    virtual std::optional<platform::Color> backgroundColorForFeedbackCell(BaseFeedbackFormCell&) { return std::nullopt; }
    // The form's text colour, or none.
    virtual std::optional<platform::Color> fontColorForFeedbackCell(BaseFeedbackFormCell&) { return std::nullopt; }
    // The chosen picker row (0 = the "Choose..." row).
    virtual void feedbackCellDropDownDidSelectIndex(BaseFeedbackFormCell&, std::size_t index) {}
    // The topic at an option position (from 0), or none.
    virtual std::shared_ptr<FeedbackTopicsModel> feedbackCellDropDownTopicForIndex(BaseFeedbackFormCell&, std::size_t index) {
        return nullptr;
    }
    virtual void feedbackCellDidTapSubmit(BaseFeedbackFormCell&) {}
    virtual void feedbackCellDidTapThankYouOK(BaseFeedbackFormCell&) {}
    virtual void feedbackCellDidTapClose(BaseFeedbackFormCell&) {}
};

}  // namespace tovik
