#pragma once
// The bar at the top of a navigation controller: a stack of navigation items, the top item's title
// in the middle and a back button (class "_UIButtonBarButton") when there is an item below it.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace tovik::platform {

class NavigationItem;
class Label;
class Button;

class TOVIK_EXPORT NavigationBar : public View {
public:
    explicit NavigationBar(Rect frame = Rect());
    static Class* staticClass();

    const std::vector<std::shared_ptr<NavigationItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<NavigationItem>> items);
    std::shared_ptr<NavigationItem> topItem() const { return items_.empty() ? nullptr : items_.back(); }
    std::shared_ptr<NavigationItem> backItem() const {
        return items_.size() < 2 ? nullptr : items_[items_.size() - 2];
    }
    void pushNavigationItem(const std::shared_ptr<NavigationItem>& item);
    void popNavigationItem();

    // Runs when the back button is tapped (the navigation controller pops).
    std::function<void()> onBack;
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    std::shared_ptr<Button> backButton() const { return backButton_; }

    void layoutSubviews() override;

private:
    void refresh();
    std::vector<std::shared_ptr<NavigationItem>> items_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<Button> backButton_;
    bool built_ = false;
};

}  // namespace tovik::platform
