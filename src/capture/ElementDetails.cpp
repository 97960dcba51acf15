/*
 * Picks the text that stands for a platform object. componentText matches the object's runtime
 * class name from the most specific to the most general, then hands it to a helper in the
 * anonymous namespace, which casts it to the C++ type and reads one property. The class name and
 * the C++ type are checked separately, so each helper has its own answer for a failed cast. The
 * helpers always return a string; an empty optional comes only from componentText itself.
 */
#include "capture/ElementDetails.h"

#include "platform/ui/BarButtonItem.h"
#include "platform/ui/BarItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"

namespace tovik {

namespace {

using platform::Object;

// Only an absent value gives the literal. A string that is present but empty is returned as it is.
std::string orLiteral(const std::optional<std::string>& value, const char* literal) {
    return value ? *value : std::string(literal);
}

// The sign is tested before the cast to size_t, where a negative index would become a huge one.
// With 3 segments, index 2 reads a title, while -1 and 3 give the class name.
std::optional<std::string> segmentedControlText(const Object* object) {
    auto* control = dynamic_cast<const platform::SegmentedControl*>(object);
    if (!control) return "UISegmentedControl";
    long index = control->selectedSegmentIndex();
    if (index < 0 || static_cast<std::size_t>(index) >= control->numberOfSegments()) return "UISegmentedControl";
    return orLiteral(control->titleForSegmentAtIndex(static_cast<std::size_t>(index)), "UISegmentedControl");
}

std::optional<std::string> buttonText(const Object* object) {
    auto* button = dynamic_cast<const platform::Button*>(object);
    if (!button || !button->titleLabel()) return "UIButton";
    return orLiteral(button->titleLabel()->text(), "UIButton");
}

// A failed cast reads as "Off" here, not as a class name.
std::optional<std::string> switchText(const Object* object) {
    auto* control = dynamic_cast<const platform::Switch*>(object);
    return control && control->isOn() ? "On" : "Off";
}

std::optional<std::string> searchBarText(const Object* object) {
    auto* bar = dynamic_cast<const platform::SearchBar*>(object);
    if (!bar) return "UISearchBar";
    return orLiteral(bar->text(), "UISearchBar");
}

// A null top covers two cases at once: the cast failed, or the bar has no item.
std::optional<std::string> navigationBarText(const Object* object) {
    auto* bar = dynamic_cast<const platform::NavigationBar*>(object);
    auto top = bar ? bar->topItem() : nullptr;
    if (!top) return "UINavigationBar";
    return orLiteral(top->title(), "UINavigationBar");
}

// Shared by three rows of componentText. The caller passes the literal, so an untitled item is
// named after the row that matched it.
std::optional<std::string> barItemText(const Object* object, const char* literal) {
    auto* item = dynamic_cast<const platform::BarItem*>(object);
    if (!item) return literal;
    return orLiteral(item->title(), literal);
}

std::optional<std::string> navigationItemText(const Object* object) {
    auto* item = dynamic_cast<const platform::NavigationItem*>(object);
    if (!item) return "UINavigationItem";
    return orLiteral(item->title(), "UINavigationItem");
}

std::optional<std::string> menuItemText(const Object* object) {
    auto* item = dynamic_cast<const platform::MenuItem*>(object);
    if (!item) return "UIMenuItem";
    return orLiteral(item->title, "UIMenuItem");
}

std::optional<std::string> viewControllerText(const Object* object) {
    auto* controller = dynamic_cast<const platform::ViewController*>(object);
    if (!controller) return "UIViewController";
    return orLiteral(controller->title(), "UIViewController");
}

}  // namespace

std::optional<std::string> ElementDetails::componentText(const Object* object) {
    if (!object) return std::nullopt;
    try {
        // Most specific first: each row is a class whose member overrides its superclass's.
        if (object->isKindOfClass("UIView")) {
            if (object->isKindOfClass("UISegmentedControl")) return segmentedControlText(object);
            if (object->isKindOfClass("UIButton")) return buttonText(object);
            if (object->isKindOfClass("UISwitch")) return switchText(object);
            if (object->isKindOfClass("UITextField")) return "UITextField";
            if (object->isKindOfClass("UITextView")) return "UITextView";
            if (object->isKindOfClass("UISearchBar")) return searchBarText(object);
            if (object->isKindOfClass("UINavigationBar")) return navigationBarText(object);
            // Every other view ends here, so a new view class needs its row above this line.
            return "UIView";
        }
        if (object->isKindOfClass("UIViewController")) return viewControllerText(object);
        // This row and the next must stay ahead of UIBarItem, the superclass of both. Below it, an
        // untitled bar button item would answer "UIBarItem".
        if (object->isKindOfClass("UIBarButtonItem")) return barItemText(object, "UIBarButtonItem");
        if (object->isKindOfClass("UITabBarItem")) return barItemText(object, "UITabBarItem");
        if (object->isKindOfClass("UIBarItem")) return barItemText(object, "UIBarItem");
        if (object->isKindOfClass("UINavigationItem")) return navigationItemText(object);
        if (object->isKindOfClass("UIMenuItem")) return menuItemText(object);
    } catch (...) {
    }
    // Also reached after a caught exception, so callers cannot tell a failed read from an
    // unsupported class.
    return std::nullopt;
}

}  // namespace tovik
