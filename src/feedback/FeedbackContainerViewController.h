#pragma once
// The form controller that shows one feedback form. Until the form screens land it presents nothing:
// it keeps what it was asked to show and never reports a form on screen.
#include <memory>
#include <mutex>
#include <string>

namespace tovik::platform {
class ViewController;
}

namespace tovik {

class FeedbackContainerViewController {
public:
    // A new form controller for every form shown.
    static std::shared_ptr<FeedbackContainerViewController> viewController();

    // Presents the form `feedbackId` over `viewController` (main thread).
    void show(const std::string& feedbackId, const std::shared_ptr<platform::ViewController>& viewController,
              bool animated, bool previewMode);
    // YES while the form is on screen; the frame recorder paints no masks then.
    bool isShowingFeedback() const { return false; }

    std::string feedbackId() const;
    bool isPreviewMode() const;

private:
    mutable std::mutex mutex_;
    std::string feedbackId_;
    bool previewMode_ = false;
};

}  // namespace tovik
