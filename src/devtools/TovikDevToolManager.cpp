#include "devtools/TovikDevToolManager.h"

#include "EventMarker/Connection/EventMarkerConnectionManager.h"
#include "MaskingPreview/OnDeviceMaskingPreview.h"
#include "core/ViewControllerUtilities.h"
#include "feedback/OnDeviceFeedbackPreviewManager.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/Window.h"

namespace tovik {

using platform::Rect;

// The constructor is private, so std::make_shared cannot be used; this friend calls it and hands
// the object to a shared_ptr.
struct TovikDevToolManagerMaker {
    static std::shared_ptr<TovikDevToolManager> make() { return std::shared_ptr<TovikDevToolManager>(new TovikDevToolManager()); }
};

namespace {
constexpr double kMenuWidth = 272;
constexpr double kMenuHeight = 132;
}  // namespace

TovikDevToolManager& TovikDevToolManager::sharedManager() {
    // The shared_ptr itself is on the heap and never deleted, so the manager is not destroyed at
    // process exit. It must be owned by a shared_ptr because the menu code calls
    // shared_from_this() and weak_from_this().
    static auto* instance = new std::shared_ptr<TovikDevToolManager>(TovikDevToolManagerMaker::make());
    return **instance;
}

void TovikDevToolManager::showTovikToolAlert() { showTovikToolAlertWithTitle("Tovik Dev Tool", "Select an option"); }

void TovikDevToolManager::showTovikToolAlertWithTitle(const std::string& title, const std::string& message) {
    alertRequests_.fetch_add(1);
    // The gesture held over the open menu (or one on its way to the screen) opens no second menu:
    // the first would stay under it with rows that no longer answer.
    if (alertController_ && (presenting_ || alertController_->presentingViewController())) return;
    if (alertController_) clearAlert();  // taken away without its buttons: no longer the menu
    auto content = std::make_shared<platform::ViewController>();
    content->preferredContentSize = platform::Size{kMenuWidth, kMenuHeight};
    auto table = std::make_shared<platform::TableView>(Rect(0, 0, kMenuWidth, kMenuHeight));
    table->registerCell(kCellIdentifier, [] {
        return std::make_shared<platform::TableViewCell>(platform::TableViewCellStyle::Default, kCellIdentifier);
    });
    table->setDelegate(shared_from_this());
    table->dataSource = shared_from_this();
    table->setTableFooterView(std::make_shared<platform::View>(Rect()));  // no separators after the last row
    table->separatorStyle = platform::TableViewCellSeparatorStyle::SingleLine;
    table->allowsSelection = true;
    table->setUserInteractionEnabled(true);
    content->view()->setFrame(Rect(0, 0, kMenuWidth, kMenuHeight));
    content->view()->addSubview(table);
    content->view()->bringSubviewToFront(table);

    auto window = platform::Application::shared().keyWindow();
    auto top = window ? ViewControllerUtilities::topViewControllerFromBase(window->rootViewController()) : nullptr;
    if (!top) return;  // nothing to show it on: the menu does not count as showing

    auto alert = platform::AlertController::alertControllerWithTitle(title, message, platform::AlertControllerStyle::Alert);
    alert->setContentViewController(content);
    std::weak_ptr<TovikDevToolManager> weak = weak_from_this();
    std::weak_ptr<platform::AlertController> weakAlert = alert;
    alert->addAction(platform::AlertAction::actionWithTitle("Cancel", platform::AlertActionStyle::Cancel,
                                                            [weak, weakAlert](platform::AlertAction&) {
                                                                auto self = weak.lock();
                                                                if (self && self->alertController_ == weakAlert.lock()) self->clearAlert();
                                                            }));
    alertController_ = alert;
    presenting_ = true;
    platform::DispatchQueue::main()->async([weak, top, alert] {
        if (auto self = weak.lock(); self && self->alertController_ == alert) self->presenting_ = false;
        // Counted as showing only once it is on screen; a refused presentation leaves it not showing.
        top->presentViewController(alert, true, [weak, alert] {
            auto self = weak.lock();
            if (self && self->alertController_ == alert) self->showing_ = true;
        });
        if (!alert->presentingViewController()) {
            auto self = weak.lock();
            if (self && self->alertController_ == alert) self->clearAlert();
        }
    });
}

bool TovikDevToolManager::isShowing() const {
    if (!showing_.load()) return false;
    if (!platform::RunLoop::isMainThread()) return true;
    if (alertController_ && alertController_->presentingViewController()) return true;
    // Taken away without its buttons: other threads stop seeing it as showing too.
    showing_ = false;
    return false;
}

void TovikDevToolManager::clearAlert() {
    alertController_.reset();
    presenting_ = false;
    showing_ = false;
}

std::string TovikDevToolManager::textForRow(long row) {
    switch (row) {
        case 0:
            return EventMarkerConnectionManager::sharedInstance().isRunning() ? "Stop Event Marker" : "Start Event Marker";
        case 1:
            return "On-Device Feedback Preview";
        case 2:
            return OnDeviceMaskingPreview::sharedInstance().enabled() ? "Stop Masking Preview" : "Start Masking Preview";
        default:
            return "";
    }
}

// Must agree with the cases in textForRow() and in the selection switch: rows 0, 1 and 2. A row
// added only here would have an empty text and do nothing when chosen.
long TovikDevToolManager::tableViewNumberOfRowsInSection(platform::TableView&, long) { return 3; }

std::shared_ptr<platform::TableViewCell> TovikDevToolManager::tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                                            const platform::IndexPath& indexPath) {
    auto cell = tableView.dequeueReusableCell(kCellIdentifier, indexPath);
    // Set on every request, because a reused cell may still hold another row's text.
    cell->textLabel()->setText(textForRow(indexPath.row));
    return cell;
}

void TovikDevToolManager::tableViewDidSelectRowAtIndexPath(platform::TableView&, const platform::IndexPath& indexPath) {
    // The local copy keeps the alert alive through the dismissal and tells the completion which
    // menu it belongs to, even if alertController_ changes in between.
    auto alert = alertController_;
    if (!alert) return;
    const long row = indexPath.row;
    std::weak_ptr<TovikDevToolManager> weak = weak_from_this();
    alert->dismissViewControllerAnimated(false, [weak, row, alert] {
        auto self = weak.lock();
        if (!self) return;
        switch (row) {
            case 0:
                self->toggleEventMarker();
                break;
            case 1:
                self->showFeedbackAlert();
                break;
            case 2:
                self->toggleMaskingPreview();
                break;
            default:
                break;
        }
        // If the action has opened another menu, alertController_ already holds the new alert, and
        // this comparison leaves that one alone.
        if (self->alertController_ == alert) self->clearAlert();
    });
}

void TovikDevToolManager::toggleEventMarker() {
    auto& marker = EventMarkerConnectionManager::sharedInstance();
    if (marker.isRunning())
        marker.stop();
    else
        marker.start();
}

void TovikDevToolManager::showFeedbackAlert() { OnDeviceFeedbackPreviewManager::sharedManager().showAvailableFeedbackAlert(); }

void TovikDevToolManager::toggleMaskingPreview() { OnDeviceMaskingPreview::sharedInstance().toggleMaskingPreview(); }

}  // namespace tovik
