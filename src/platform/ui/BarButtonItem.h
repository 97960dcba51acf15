#pragma once
// A button item of a navigation bar or toolbar: a title or custom view, a style, and a target-action.
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>

#include "platform/ui/BarItem.h"

namespace tovik::platform {

class View;

enum class BarButtonItemStyle { Plain = 0, Bordered = 1, Done = 2 };

class TOVIK_EXPORT BarButtonItem : public BarItem {
public:
    using Action = std::function<void(BarButtonItem&)>;
    BarButtonItem();
    BarButtonItem(std::optional<std::string> title, BarButtonItemStyle style, std::shared_ptr<Object> target,
                  std::string actionName, Action action);
    static Class* staticClass();

    BarButtonItemStyle style = BarButtonItemStyle::Plain;
    std::shared_ptr<View> customView;
    std::weak_ptr<Object> target;
    std::string actionName;
    Action action;

    // Runs the action (as a tap on the item does).
    void trigger();
};

}  // namespace tovik::platform
