#pragma once
// Tabs: a list of controllers and the selected one (which may be none), shown above a tab bar.
#include "TovikSDK/TovikExport.h"
#include <climits>
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace tovik::platform {

class TabBar;

inline constexpr long kNotFound = LONG_MAX;

class TOVIK_EXPORT TabBarController : public ViewController {
public:
    TabBarController();
    static Class* staticClass();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return controllers_; }
    // Selects the first controller (none for an empty list).
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    std::shared_ptr<ViewController> selectedViewController() const { return selected_; }
    // Null clears the selection; a controller not in the list is ignored.
    void setSelectedViewController(const std::shared_ptr<ViewController>& controller);
    // kNotFound without a selection.
    long selectedIndex() const;
    // Out-of-range indexes are ignored.
    void setSelectedIndex(long index);
    std::shared_ptr<TabBar> tabBar();

    void loadView() override;
    void layoutContainerView() override;
    std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const override;

private:
    void install();
    std::vector<std::shared_ptr<ViewController>> controllers_;
    std::shared_ptr<ViewController> selected_;
    std::shared_ptr<TabBar> tabBar_;
};

}  // namespace tovik::platform
