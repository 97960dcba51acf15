#include "feedback/FeedbackContainerViewController.h"

namespace tovik {

std::shared_ptr<FeedbackContainerViewController> FeedbackContainerViewController::viewController() {
    return std::make_shared<FeedbackContainerViewController>();
}

void FeedbackContainerViewController::show(const std::string& feedbackId,
                                           const std::shared_ptr<platform::ViewController>& /*viewController*/,
                                           bool /*animated*/, bool previewMode) {
    std::lock_guard<std::mutex> lock(mutex_);
    feedbackId_ = feedbackId;
    previewMode_ = previewMode;
}

std::string FeedbackContainerViewController::feedbackId() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return feedbackId_;
}

bool FeedbackContainerViewController::isPreviewMode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return previewMode_;
}

}  // namespace tovik
