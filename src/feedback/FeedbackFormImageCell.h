#pragma once
// The logo row ("IMAGE"): the form's logo, downloaded from the address in the question text, and a
// close button (hidden when the question's `hideCancelButton` is YES) that reports
// feedbackCellDidTapClose.
//
// The logo keeps the row's logo height and the image's aspect ratio: the width constraint becomes
// the height constraint's constant times the image's width over its height. It is read only over
// https, within 10 s and at most 5 MB; content that does not decode as an image, or an image of
// zero height, shows nothing. The answer is applied on the main thread only while the cell is alive
// and still shows that address (a reused cell ignores the answer of its previous row).
#include <cstdint>
#include <string>

#include "feedback/BaseFeedbackFormCell.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LayoutConstraint.h"

namespace tovik {

class FeedbackFormImageCell : public BaseFeedbackFormCell {
public:
    static constexpr double kLogoTimeoutSeconds = 10;
    static constexpr std::size_t kLogoMaxBytes = 5u * 1024u * 1024u;
    static constexpr double kLogoHeight = 50;

    FeedbackFormImageCell();
    static platform::Class* staticClass();
    void addOutlets() override;
    void awakeFromNib() override;
    void setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) override;
    void layoutSubviews() override;
    static double heightForQuestion(const FeedbackQuestionsModel&, double) { return 90; }
    void closeTapped();

    // Shows `data` as the logo of `address` (what a finished download does, on the main thread):
    // nothing when the cell moved on to another address, or the data is not an image of some height.
    void applyDownloadedLogo(const std::string& address, const std::string& data);
    const std::string& imageAddress() const { return imageAddress_; }

    std::shared_ptr<platform::ImageView> logoImage;
    std::shared_ptr<platform::Button> closeButton;
    std::shared_ptr<platform::LayoutConstraint> heightConstraint;
    std::shared_ptr<platform::LayoutConstraint> widthConstraint;

private:
    void startDownload(const std::string& address);
    std::string imageAddress_;
};

}  // namespace tovik
