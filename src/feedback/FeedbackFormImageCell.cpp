/*
 * Shows a logo fetched from the address in the question's text, beside a close button. A new
 * question starts a download, and the answer returns on the main queue to applyDownloadedLogo.
 * `imageAddress_` ties the two together: an answer for another address is dropped. The two
 * constraints serve as stored sizes that layoutSubviews turns into frames.
 */
#include "feedback/FeedbackFormImageCell.h"

#include <strings.h>

#include <vector>

#include "feedback/FeedbackImages.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/graphics/Image.h"
#include "platform/logging/Log.h"
#include "platform/net/HttpClient.h"
#include "platform/runtime/Runtime.h"

namespace tovik {

namespace {
bool isHttpsAddress(const std::string& address) {
    static constexpr std::string_view kScheme = "https://";
    return address.size() > kScheme.size() && ::strncasecmp(address.c_str(), kScheme.data(), kScheme.size()) == 0 &&
           address[kScheme.size()] != '/';
}
}  // namespace

platform::Class* FeedbackFormImageCell::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormImageCell", BaseFeedbackFormCell::staticClass());
    return cls;
}

FeedbackFormImageCell::FeedbackFormImageCell()
    : logoImage(std::make_shared<platform::ImageView>()),
      closeButton(std::make_shared<platform::Button>(platform::Rect(), platform::ButtonType::Custom)),
      heightConstraint(std::make_shared<platform::LayoutConstraint>(kLogoHeight)),
      widthConstraint(std::make_shared<platform::LayoutConstraint>(0)) {
    setClass(staticClass());
    logoImage->contentMode = platform::ContentMode::ScaleAspectFit;
    closeButton->setImage(FeedbackImages::imageNamed("close"));
    closeButton->setAccessibilityLabel(std::string("Close"));
}

void FeedbackFormImageCell::addOutlets() {
    contentView()->addSubview(logoImage);
    contentView()->addSubview(closeButton);
}

void FeedbackFormImageCell::awakeFromNib() {
    BaseFeedbackFormCell::awakeFromNib();
    std::weak_ptr<FeedbackFormImageCell> weakSelf = sharedAs<FeedbackFormImageCell>();
    closeButton->addTarget(nullptr, "closeTapped:", platform::kControlEventTouchUpInside,
                           [weakSelf](platform::Control&, platform::Event*) {
                               if (auto self = weakSelf.lock()) self->closeTapped();
                           });
}

void FeedbackFormImageCell::setQuestion(const std::shared_ptr<FeedbackQuestionsModel>& question) {
    // Setting the same question again does not repeat the download.
    if (question && question != this->question()) {
        BaseFeedbackFormCell::setQuestion(question);
        if (question->questionText) startDownload(*question->questionText);
    }
    // Also for the model already held: the thank-you page reuses the row with the button hidden.
    if (question) closeButton->setHidden(question->hideCancelButton);
}

void FeedbackFormImageCell::startDownload(const std::string& address) {
    // Stored before the https check, so that even a refused address makes a late answer for the
    // previous one stale.
    imageAddress_ = address;
    // The previous row's logo does not stay on a reused cell.
    logoImage->setImage(nullptr);
    widthConstraint->constant = 0;
    setNeedsLayout();
    if (!isHttpsAddress(address)) return;

    platform::HttpRequest request;
    request.method = "GET";
    request.url = address;
    request.timeoutSeconds = kLogoTimeoutSeconds;
    request.maxResponseBytes = kLogoMaxBytes;
    // The request can outlast the cell, so it holds the cell weakly and carries its own copy of
    // the address.
    std::weak_ptr<FeedbackFormImageCell> weakSelf = sharedAs<FeedbackFormImageCell>();
    platform::HttpClient::shared().send(
        std::move(request),
        [weakSelf, address](const platform::HttpResponse& response, const std::optional<platform::NetError>& error) {
            if (error || response.body.empty()) return;
            // The status counts only for HTTP responses; for other kinds the decoding decides. A
            // failed download is silent and leaves the logo empty.
            if (response.isHTTPResponse() && response.statusCode != 200) return;
            if (auto self = weakSelf.lock()) self->applyDownloadedLogo(address, response.body);
        },
        platform::DispatchQueue::main());
}

void FeedbackFormImageCell::applyDownloadedLogo(const std::string& address, const std::string& data) {
    // If a cell moves from address A to B while A is still loading, A's answer ends here.
    if (address != imageAddress_) return;
    std::vector<std::uint8_t> bytes(data.begin(), data.end());
    auto image = platform::Image::imageWithData(bytes);
    if (!image) return;
    const auto size = image->size();
    // Written as a negated "greater than" so that NaN is refused along with zero. The height is a
    // divisor below.
    if (!(size.height > 0) || !(size.width > 0)) return;
    // An image of 200 by 100 at a logo height of 50 gets a width of 50 * 200 / 100 = 100.
    widthConstraint->constant = heightConstraint->constant * size.width / size.height;
    setNeedsLayout();
    // The layout runs at once, so the view already has its new width when the image is set.
    layoutIfNeeded();
    logoImage->setImage(image);
}

void FeedbackFormImageCell::closeTapped() {
    auto d = feedbackDelegate();
    if (d && d->implements(FeedbackCellDelegate::Operation::DidTapClose)) d->feedbackCellDidTapClose(*this);
}

void FeedbackFormImageCell::layoutSubviews() {
    BaseFeedbackFormCell::layoutSubviews();
    const double w = bounds().size.width;
    // Keeps a wide logo clear of the close button: 44 is the button's width of 30 plus a gap of
    // 14.
    const double logoWidth = std::min(widthConstraint->constant, w - 2 * kPadding - 44);
    // In a very narrow cell the limit above goes below zero, so the width is held at 0. The top
    // margin of 20 and the logo's 50 leave 20 below in the fixed row height of 90.
    logoImage->setFrame(platform::Rect(kPadding, 20, std::max(0.0, logoWidth), heightConstraint->constant));
    closeButton->setFrame(platform::Rect(w - kPadding - 30, 20, 30, 30));
}

}  // namespace tovik
