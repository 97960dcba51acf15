#pragma once
// The bar at the bottom of a tab bar controller: one item view ("UITabBarButton") per item, side by
// side in equal slots, each carrying its item's title in a label; a tap on an item view selects it.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/Control.h"

namespace tovik::platform {

class Label;
class TabBarItem;

// The view of one tab: a control whose label shows the item's title (grey, blue when selected).
class TOVIK_EXPORT TabBarButton : public Control {
public:
    explicit TabBarButton(std::shared_ptr<TabBarItem> item);
    // An item view with its label in place.
    static std::shared_ptr<TabBarButton> buttonForItem(std::shared_ptr<TabBarItem> item);
    static Class* staticClass();

    std::shared_ptr<TabBarItem> item() const { return item_.lock(); }
    std::shared_ptr<Label> titleLabel() const { return titleLabel_; }
    // Reads the item's title again and shows the selection state.
    void refresh();

    void setSelected(bool s) override;
    void layoutSubviews() override;

protected:
    void boundsSizeDidChange(Size oldSize) override;

private:
    std::weak_ptr<TabBarItem> item_;
    std::shared_ptr<Label> titleLabel_;
};

class TOVIK_EXPORT TabBar : public View {
public:
    explicit TabBar(Rect frame = Rect());
    static Class* staticClass();

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    // Replaces the item views with one per item.
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items);
    std::shared_ptr<TabBarItem> selectedItem() const { return selected_.lock(); }
    void setSelectedItem(const std::shared_ptr<TabBarItem>& item);
    // The item views, in item order.
    const std::vector<std::shared_ptr<TabBarButton>>& itemViews() const { return buttons_; }
    // Runs with the index of the tapped item.
    std::function<void(std::size_t)> onSelect;

    void touchesEnded(const TouchSet& touches, Event* event) override;
    void layoutSubviews() override;

protected:
    void boundsSizeDidChange(Size oldSize) override;

private:
    void layoutItemViews();
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::vector<std::shared_ptr<TabBarButton>> buttons_;
    std::weak_ptr<TabBarItem> selected_;
};

}  // namespace tovik::platform
