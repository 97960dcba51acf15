#pragma once
// The on-device form preview: an alert "Feedback Form Preview" listing every feedback form instance
// of the current configuration (one FeedbackInstancePreviewCell each, 40 points a row, at most four
// rows high, scrolling beyond); choosing one opens that form in preview mode, whether or not it is
// switched on for iOS. A process-wide single instance, opened from the developer menu.
//
// The alert is held (isShowingAlert) only while it is on screen: from the completion of its
// presentation until Cancel or a chosen row; a refused presentation holds nothing.
// Main thread only, except isShowingAlert(), which may be read anywhere.
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/TableView.h"

namespace tovik {

class FeedbackInstancesConfigurationModel;
namespace platform {
class AlertController;
class ViewController;
}  // namespace platform

class OnDeviceFeedbackPreviewManager : public platform::TableViewDataSource,
                                       public platform::TableViewDelegate,
                                       public std::enable_shared_from_this<OnDeviceFeedbackPreviewManager> {
public:
    static constexpr double kListWidth = 272;
    static constexpr double kRowHeight = 40;
    static constexpr long kMostRowsShown = 4;

    static OnDeviceFeedbackPreviewManager& sharedManager();

    void showAvailableFeedbackAlert();
    void showOnDeviceFeedbackPreviewAlertWithTitle(const std::string& title, const std::string& message);
    // Keeps the id and opens the form in preview mode over the top view controller.
    void previewFeedbackFormWithId(const std::string& feedbackId);

    bool isShowingAlert() const { return showing_.load(); }
    std::shared_ptr<platform::AlertController> alertController() const { return alertController_; }
    const std::string& previewFeedbackId() const { return previewFeedbackId_; }

    // The instances of the current configuration (empty without one or without a feedback section).
    static std::vector<std::shared_ptr<FeedbackInstancesConfigurationModel>> instances();

    long tableViewNumberOfRowsInSection(platform::TableView& tableView, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                            const platform::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    OnDeviceFeedbackPreviewManager(const OnDeviceFeedbackPreviewManager&) = delete;
    OnDeviceFeedbackPreviewManager& operator=(const OnDeviceFeedbackPreviewManager&) = delete;

private:
    OnDeviceFeedbackPreviewManager() = default;
    friend struct OnDeviceFeedbackPreviewManagerMaker;
    void release(const std::shared_ptr<platform::AlertController>& alert);

    std::shared_ptr<platform::AlertController> alertController_;
    std::atomic<bool> showing_{false};
    std::string previewFeedbackId_;
};

}  // namespace tovik
