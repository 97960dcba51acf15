#pragma once
// Element identification: the path and the title of a touched element.
//
// The path names the responder chain from the first responder that is not a view (normally the view
// controller owning the root view) down to the touched view, and for a button its touch-up-inside
// action last, joined with U+000B. The title is the text a person sees on the element. Both are read
// from the platform's descriptions ("<ClassName: 0x...; ...; text = '...'; ...>") with ICU regular
// expressions. Every operation answers the empty text (or null) when a step fails; nothing raises.
// Main thread only; no state.
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"

namespace tovik::platform {
class Event;
class Responder;
class View;
class Button;
}  // namespace tovik::platform

namespace tovik {

class ViewDetailUtilities {
public:
    // The separator of the path's items (line tabulation).
    static constexpr const char* kPathSeparator = "\v";

    // The description of the view of a touch of `lastEvent`; "" when it has no touch or the touch has
    // no view (`firstEvent` is not consulted).
    static std::string touchDetailsFromFirstEvent(const platform::Event* firstEvent, const platform::Event* lastEvent);
    // The view of a touch of `lastEvent`, else of `firstEvent`, else null.
    static std::shared_ptr<platform::View> touchViewFromFirstEvent(const platform::Event* firstEvent,
                                                                   const platform::Event* lastEvent);
    // The key window's hit test at `position` (key-window coordinates); null without a key window.
    static std::shared_ptr<platform::View> touchViewFromFirstEvent(platform::Event* event, platform::Point position);

    static std::string componentTitleFromLocation(platform::Point location, const std::string& targetViewText,
                                                  const std::shared_ptr<platform::View>& view);
    static std::string componentNameFromLocation(platform::Point location, const std::string& targetViewText,
                                                 const std::shared_ptr<platform::View>& view);
    // The title of `view` touched at `location` (in the view's coordinates); the name is not used.
    static std::string componentTitleForLastViewTouchedInView(const std::shared_ptr<platform::View>& view,
                                                              platform::Point location,
                                                              const std::string& firstComponentName);
    // parentPathFromView(view, firstComponentName); the location is not used.
    static std::string componentNameForLastViewTouchedInView(const std::shared_ptr<platform::View>& view,
                                                             platform::Point location,
                                                             const std::string& firstComponentName);
    static std::string parentPathFromView(const std::shared_ptr<platform::View>& view,
                                          const std::string& firstComponentName);
    // The class name in a responder's description, without its underscores; "" when the description
    // has no angle bracket before a colon.
    static std::string componentNameFromView(const platform::Responder* responder);

    // For a button (or a subclass), the name of its first touch-up-inside action (live targets in
    // registration order, then actions registered without a target); else none.
    static std::optional<std::string> actionMethodFromView(const platform::View* view);
    static std::optional<std::string> actionMethodFromButton(const platform::Button* button);

    // The value of a `text = '...'` part, of a `Title = "..."` part, and the class name at the start
    // of a description.
    static std::string componentTextByRegex(const std::string& text);
    static std::string componentTitleByRegex(const std::string& text);
    static std::string componentNameByRegex(const std::string& text);
    // The whole first match of `pattern` (case-insensitive) in `text`; "" for a none text, a pattern
    // that does not compile, or no match.
    static std::string stringFromRegex(const std::optional<std::string>& text, const std::string& pattern);
};

}  // namespace tovik
