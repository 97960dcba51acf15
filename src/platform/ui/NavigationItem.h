/*
 * Plain storage for the contents of a navigation bar: the setters and public fields hold values
 * and do no layout or drawing.
 */
#pragma once
// What a navigation bar shows for one controller: a title, a title view and bar button items.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/runtime/Object.h"

namespace tovik::platform {

class BarButtonItem;
class View;
class Class;

class TOVIK_EXPORT NavigationItem : public Object {
public:
    explicit NavigationItem(std::optional<std::string> title = std::nullopt);
    static Class* staticClass();

    // No title (nullopt) and an empty title stay distinct here; the reference follows later
    // setTitle calls, so copy it to keep an old value.
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> t) { title_ = std::move(t); }
    std::shared_ptr<View> titleView;
    std::shared_ptr<BarButtonItem> leftBarButtonItem;
    std::shared_ptr<BarButtonItem> rightBarButtonItem;
    std::vector<std::shared_ptr<BarButtonItem>> rightBarButtonItems;
    std::shared_ptr<BarButtonItem> backBarButtonItem;
    // Independent of backBarButtonItem: setting it leaves that item in place.
    bool hidesBackButton = false;

    std::string description() const override;

private:
    std::optional<std::string> title_;
};

}  // namespace tovik::platform
