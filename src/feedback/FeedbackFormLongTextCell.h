#pragma once
// The free-text row ("OPENEND"): a bordered text view of at most 1,000 characters (UTF-16 units, as
// the platform counts) and a "%lu characters left" counter. A longer text (a paste) is cut right
// after the change at the last whole character within the limit, never inside one; at the limit
// only deletions are taken; Return ends editing and inserts nothing. The text is the answer, none
// when empty.
#include <cstddef>
#include <string>
#include <string_view>

#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextView.h"

namespace tovik {

class FeedbackFormLongTextCell : public BaseFeedbackFormCell, public platform::TextViewDelegate {
public:
    static constexpr std::size_t kMaxCharacters = 1000;

    FeedbackFormLongTextCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void awakeFromNib() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void updateMarkedAsInvalid() override;
    void updateCharacterCount();
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel& question, double width);

    void textViewDidChange(platform::TextView&) override;
    bool textViewShouldChangeTextInRange(platform::TextView&, std::size_t location, std::size_t length,
                                         const std::string& replacement) override;

    // UTF-16 units of UTF-8 text (a stray byte counts as one).
    static std::size_t utf16Length(std::string_view text);
    // The longest prefix of whole characters of at most `units` UTF-16 units.
    static std::string prefixOfUtf16Units(std::string_view text, std::size_t units);

    std::shared_ptr<platform::Label> questionLabel;
    std::shared_ptr<platform::Label> charactersLeft;
    std::shared_ptr<platform::Label> requiredLabel;
    std::shared_ptr<platform::TextView> answerTextfield;
};

}  // namespace tovik
