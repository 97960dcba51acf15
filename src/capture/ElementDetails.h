#pragma once
// The visible text of an element, as the title of a recorded gesture uses it (`componentText`). Each
// platform class answers through the nearest of these members, chosen by its runtime class:
//   UIView "UIView" (so labels and image views answer "UIView"); UIViewController its title, else
//   "UIViewController"; UISegmentedControl the selected segment's title, else "UISegmentedControl";
//   UIButton its title label's text, else "UIButton"; UISwitch "On" / "Off"; UITextField
//   "UITextField" and UITextView "UITextView" (their content is never read); UIBarItem,
//   UIBarButtonItem, UINavigationItem, UITabBarItem and UIMenuItem their title, else their class name;
//   UISearchBar its search text, else "UISearchBar"; UINavigationBar its top item's title, else
//   "UINavigationBar".
// When a property cannot be read (an object whose runtime class was changed to one its C++ type does
// not implement), the member answers its literal.
#include <optional>
#include <string>

namespace tovik::platform {
class Object;
}

namespace tovik {

class ElementDetails {
public:
    // None for a null object or one that is not of the classes above.
    static std::optional<std::string> componentText(const platform::Object* object);
};

}  // namespace tovik
