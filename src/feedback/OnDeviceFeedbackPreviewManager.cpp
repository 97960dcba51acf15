/*
 * Shows an alert whose content is a table of the configured form instances and turns a chosen row
 * into a preview-mode form. instances() reads the current configuration afresh for the height, the
 * row count, the cells and the selection, so those answers can differ if the configuration changes
 * while the alert is up. The stored alert identifies the latest request, and the presentation,
 * cancel and selection callbacks compare against it before they touch the showing flag. Selection
 * runs as a chain: dismiss the alert, clear the flag, look the row up again, open the form.
 */
#include "feedback/OnDeviceFeedbackPreviewManager.h"

#include <algorithm>

#include "core/SDKConfigManager.h"
#include "core/ViewControllerUtilities.h"
#include "core/config/FeedbackConfigurationModel.h"
#include "core/config/FeedbackInstancesConfigurationModel.h"
#include "feedback/FeedbackInstancePreviewCell.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "TovikSDK/Tovik.h"

namespace tovik {

using platform::Rect;

// The constructor is private, so std::make_shared cannot call it; this friend does the new itself.
struct OnDeviceFeedbackPreviewManagerMaker {
    static std::shared_ptr<OnDeviceFeedbackPreviewManager> make() {
        return std::shared_ptr<OnDeviceFeedbackPreviewManager>(new OnDeviceFeedbackPreviewManager());
    }
};

OnDeviceFeedbackPreviewManager& OnDeviceFeedbackPreviewManager::sharedManager() {
    // The shared_ptr is heap-allocated and not deleted, so the manager survives static
    // destruction. It has to be owned by a shared_ptr, because weak_from_this() and
    // shared_from_this() below depend on that.
    static auto* instance = new std::shared_ptr<OnDeviceFeedbackPreviewManager>(OnDeviceFeedbackPreviewManagerMaker::make());
    return **instance;
}

std::vector<std::shared_ptr<FeedbackInstancesConfigurationModel>> OnDeviceFeedbackPreviewManager::instances() {
    auto configuration = SDKConfigManager::sharedInstance().currentConfiguration();
    if (!configuration || !configuration->feedbackConfig || !configuration->feedbackConfig->instances) return {};
    std::vector<std::shared_ptr<FeedbackInstancesConfigurationModel>> out;
    // Null entries are dropped here so that row numbers index the same filtered list everywhere:
    // [A, null, B] gives A row 0 and B row 1.
    for (const auto& instance : *configuration->feedbackConfig->instances)
        if (instance) out.push_back(instance);
    return out;
}

void OnDeviceFeedbackPreviewManager::showAvailableFeedbackAlert() {
    showOnDeviceFeedbackPreviewAlertWithTitle("Feedback Form Preview", "Please select the form ID you wish to preview.");
}

void OnDeviceFeedbackPreviewManager::showOnDeviceFeedbackPreviewAlertWithTitle(const std::string& title, const std::string& message) {
    const auto count = static_cast<long>(instances().size());
    // Two instances give 2 * 40 = 80 points; seven are capped at four rows, 160 points, and the
    // rest are reached by scrolling. With none the height is 0.
    const double height = kRowHeight * static_cast<double>(std::min(count, kMostRowsShown));
    auto content = std::make_shared<platform::ViewController>();
    content->preferredContentSize = platform::Size{kListWidth, height};
    auto table = std::make_shared<platform::TableView>(Rect(0, 0, kListWidth, height));
    table->rowHeight = kRowHeight;
    table->registerCell(FeedbackInstancePreviewCell::kReuseIdentifier, [] {
        return std::make_shared<FeedbackInstancePreviewCell>();
    });
    table->setDelegate(shared_from_this());
    table->dataSource = shared_from_this();
    // The zero-sized footer is the UIKit idiom for drawing no separators below the last row.
    table->setTableFooterView(std::make_shared<platform::View>(Rect()));
    table->separatorStyle = platform::TableViewCellSeparatorStyle::SingleLine;
    table->allowsSelection = true;
    table->setUserInteractionEnabled(true);
    content->view()->setFrame(Rect(0, 0, kListWidth, height));
    content->view()->addSubview(table);
    content->view()->bringSubviewToFront(table);

    auto alert = platform::AlertController::alertControllerWithTitle(title, message, platform::AlertControllerStyle::Alert);
    alert->setContentViewController(content);
    std::weak_ptr<OnDeviceFeedbackPreviewManager> weak = weak_from_this();
    // The alert holds its action and the action holds this handler, so a strong capture of the
    // alert would form a cycle that keeps it alive.
    std::weak_ptr<platform::AlertController> weakAlert = alert;
    alert->addAction(platform::AlertAction::actionWithTitle("Cancel", platform::AlertActionStyle::Cancel,
                                                            [weak, weakAlert](platform::AlertAction&) {
                                                                if (auto self = weak.lock()) self->release(weakAlert.lock());
                                                            }));
    // Stored before presenting, since the completion below compares against it. A later call
    // replaces it, and the earlier alert's callbacks then no longer change the flag.
    alertController_ = alert;

    auto window = platform::Application::shared().keyWindow();
    auto top = window ? ViewControllerUtilities::topViewControllerFromBase(window->rootViewController()) : nullptr;
    // Without a key window or a top controller nothing is presented and the showing flag stays as
    // it was.
    if (!top) return;
    // The block keeps the top controller and the alert alive until the main queue runs it.
    platform::DispatchQueue::main()->async([weak, top, alert] {
        top->presentViewController(alert, true, [weak, alert] {
            auto self = weak.lock();
            if (self && self->alertController_ == alert) self->showing_ = true;
        });
    });
}

// Clears the flag just for the current alert; a null or superseded one is ignored, so a late
// callback cannot hide a newer alert.
void OnDeviceFeedbackPreviewManager::release(const std::shared_ptr<platform::AlertController>& alert) {
    if (alert && alert == alertController_) showing_ = false;
}

long OnDeviceFeedbackPreviewManager::tableViewNumberOfRowsInSection(platform::TableView&, long) {
    return static_cast<long>(instances().size());
}

std::shared_ptr<platform::TableViewCell> OnDeviceFeedbackPreviewManager::tableViewCellForRowAtIndexPath(
    platform::TableView& tableView, const platform::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell(FeedbackInstancePreviewCell::kReuseIdentifier, indexPath);
    const auto list = instances();
    // The list may have shrunk since the table asked for its row count, so an out-of-range row
    // returns its cell without an instance instead of reading past the end.
    if (auto preview = std::dynamic_pointer_cast<FeedbackInstancePreviewCell>(cell);
        preview && indexPath.row >= 0 && indexPath.row < static_cast<long>(list.size()))
        preview->setInstance(list[static_cast<std::size_t>(indexPath.row)]);
    return cell;
}

void OnDeviceFeedbackPreviewManager::tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
    // The local copy, also captured below, keeps this alert alive through its dismissal even if
    // the member is replaced.
    auto alert = alertController_;
    if (!alert) return;
    const long row = indexPath.row;
    std::weak_ptr<OnDeviceFeedbackPreviewManager> weak = weak_from_this();
    // The form opens from the completion, when the alert is already gone, so the alert is not the
    // top controller the form would be shown over. The row is captured by value because the index
    // path is only a reference.
    alert->dismissViewControllerAnimated(false, [weak, row, alert] {
        auto self = weak.lock();
        if (!self) return;
        self->release(alert);
        const auto list = instances();  // read again: the configuration may have changed meanwhile
        if (row < 0 || row >= static_cast<long>(list.size())) return;
        self->previewFeedbackFormWithId(std::to_string(list[static_cast<std::size_t>(row)]->projectId));
    });
}

void OnDeviceFeedbackPreviewManager::previewFeedbackFormWithId(const std::string& feedbackId) {
    previewFeedbackId_ = feedbackId;
    Tovik::mainInstance().showFeedbackWithPreviewMode(feedbackId, true);
}

}  // namespace tovik
