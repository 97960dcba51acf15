#pragma once
// The bar at the bottom of a tab bar controller: one slot per item; a tap in a slot selects it.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <vector>

#include "platform/ui/View.h"

namespace tovik::platform {

class TabBarItem;

class TOVIK_EXPORT TabBar : public View {
public:
    explicit TabBar(Rect frame = Rect());
    static Class* staticClass();

    const std::vector<std::shared_ptr<TabBarItem>>& items() const { return items_; }
    void setItems(std::vector<std::shared_ptr<TabBarItem>> items) { items_ = std::move(items); }
    std::shared_ptr<TabBarItem> selectedItem() const { return selected_.lock(); }
    void setSelectedItem(const std::shared_ptr<TabBarItem>& item) { selected_ = item; }
    // Runs with the index of the tapped slot.
    std::function<void(std::size_t)> onSelect;

    void touchesEnded(const TouchSet& touches, Event* event) override;
    void drawContent(GraphicsContext& context) override;

private:
    std::vector<std::shared_ptr<TabBarItem>> items_;
    std::weak_ptr<TabBarItem> selected_;
};

}  // namespace tovik::platform
