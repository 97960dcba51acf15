#pragma once
// The developer menu, opened by the two-finger long press on the key window: an alert "Tovik Dev
// Tool" holding a table of three entries that start or stop the event marker, open the on-device
// form preview and start or stop the masking preview.
//
// isShowing() is true only while the menu is on screen: set once presenting has completed, cleared on
// Cancel and after a chosen entry's action; a presentation that fails never sets it, and a menu taken
// away any other way (the host's dismissal, a replaced presentation) no longer counts once it is no
// longer presented. While the menu is held and on screen (or on its way there), asking for it again
// shows nothing more. It may be read from any thread; everything else runs on the main thread. The
// frame recorder's mask pass does not pause for the menu.
#include <atomic>
#include <memory>
#include <string>

#include "platform/ui/TableView.h"

namespace tovik {

namespace platform {
class AlertController;
}

class TovikDevToolManager : public platform::TableViewDataSource,
                            public platform::TableViewDelegate,
                            public std::enable_shared_from_this<TovikDevToolManager> {
public:
    static constexpr const char* kCellIdentifier = "cell";

    static TovikDevToolManager& sharedManager();

    // Read on the main thread, it also checks that the menu is still presented, so a menu the host
    // dismissed (or whose presentation was replaced) no longer counts as showing.
    bool isShowing() const;
    // Opens the menu over the top view controller (main thread).
    void showTovikToolAlert();
    void showTovikToolAlertWithTitle(const std::string& title, const std::string& message);
    // The menu alert while it is held.
    std::shared_ptr<platform::AlertController> alertController() const { return alertController_; }
    // How often the menu was asked for in this process.
    unsigned alertRequests() const { return alertRequests_.load(); }

    // The entries' actions.
    void toggleEventMarker();
    void showFeedbackAlert();
    void toggleMaskingPreview();

    // The text of a row as it is drawn now ("" past the third).
    static std::string textForRow(long row);

    long tableViewNumberOfRowsInSection(platform::TableView& tableView, long section) override;
    std::shared_ptr<platform::TableViewCell> tableViewCellForRowAtIndexPath(platform::TableView& tableView,
                                                                            const platform::IndexPath& indexPath) override;
    void tableViewDidSelectRowAtIndexPath(platform::TableView& tableView, const platform::IndexPath& indexPath) override;

    TovikDevToolManager(const TovikDevToolManager&) = delete;
    TovikDevToolManager& operator=(const TovikDevToolManager&) = delete;

private:
    TovikDevToolManager() = default;
    friend struct TovikDevToolManagerMaker;
    void clearAlert();

    std::shared_ptr<platform::AlertController> alertController_;
    mutable std::atomic<bool> showing_{false};  // also cleared by a main-thread read that finds the menu gone
    std::atomic<unsigned> alertRequests_{0};
    bool presenting_ = false;  // the menu alert is queued for presentation (main thread)
};

}  // namespace tovik
