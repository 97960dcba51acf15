/*
 * Works out which view was touched, what text it shows and where it sits in the responder chain.
 * Touch lookup supplies a view; the title operations then read its own text or a nearby subview's
 * description, while the path operations climb from it to the first responder that is not a view.
 * The class names and fallback texts come from descriptions through stringFromRegex, whose whole
 * match is trimmed by its callers where the pattern includes extra characters.
 */
#include "capture/ViewDetailUtilities.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "capture/ElementDetails.h"
#include "platform/foundation/RegularExpression.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/Touch.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace tovik {

namespace {

using platform::Point;
using platform::Rect;
using platform::View;

// Removes every occurrence of `what` (case-sensitive).
std::string removing(std::string text, const std::string& what) {
    // An empty search text is found at every position without moving forward, so the loop below
    // would not end.
    if (what.empty()) return text;
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // Each search resumes behind the last removed piece, and text already copied is not searched
    // again. Removing "_" from "_My_View" appends "", then "My", and the final append adds "View".
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        from = at + what.size();
    }
    out.append(text, from, std::string::npos);
    return out;
}

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // The size test comes first because std::equal reads as many characters from the second text
    // as the first one has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The cast is needed because std::tolower is undefined for negative values other
               // than EOF, which a plain char can hold for non-ASCII bytes.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::shared_ptr<platform::Touch> anyTouch(const platform::Event* event) {
    if (!event || event->allTouches().empty()) return nullptr;
    return event->allTouches().front();
}

}  // namespace

std::string ViewDetailUtilities::touchDetailsFromFirstEvent(const platform::Event*, const platform::Event* lastEvent) {
    try {
        auto touch = anyTouch(lastEvent);
        auto view = touch ? touch->view() : nullptr;
        return view ? view->description() : std::string();
    } catch (...) {
        return {};
    }
}

std::shared_ptr<View> ViewDetailUtilities::touchViewFromFirstEvent(const platform::Event* firstEvent,
                                                                   const platform::Event* lastEvent) {
    try {
        // The later event is preferred; the first event is asked only when the last one has no
        // touch or its touch has no view.
        if (auto touch = anyTouch(lastEvent))
            if (auto view = touch->view()) return view;
        if (auto touch = anyTouch(firstEvent))
            if (auto view = touch->view()) return view;
    } catch (...) {
    }
    return nullptr;
}

std::shared_ptr<View> ViewDetailUtilities::touchViewFromFirstEvent(platform::Event* event, Point position) {
    try {
        auto window = platform::Application::shared().keyWindow();
        return window ? window->hitTest(position, event) : nullptr;
    } catch (...) {
        return nullptr;
    }
}

std::string ViewDetailUtilities::componentTitleFromLocation(Point location, const std::string& targetViewText,
                                                            const std::shared_ptr<View>& view) {
    try {
        // The description's class name is passed along to keep the same call form as the path
        // operation.
        return componentTitleForLastViewTouchedInView(view, location, componentNameByRegex(targetViewText));
    } catch (...) {
        return {};
    }
}

std::string ViewDetailUtilities::componentNameFromLocation(Point location, const std::string& targetViewText,
                                                           const std::shared_ptr<View>& view) {
    try {
        return componentNameForLastViewTouchedInView(view, location, componentNameByRegex(targetViewText));
    } catch (...) {
        return {};
    }
}

std::string ViewDetailUtilities::componentTitleForLastViewTouchedInView(const std::shared_ptr<View>& view, Point location,
                                                                        const std::string&) {
    try {
        // A touch at (50, 80) gives a box from (45, 75) to (55, 85), so a subview a few points
        // away from the touch is still found. Subview frames are in the view's coordinates, which
        // is why the location must be too.
        if (!view) return {};
        // The last direct subview under a 10 x 10 box around the touch, whatever its visibility.
        const Rect box(location.x - 5, location.y - 5, 10, 10);
        // The view itself stays the candidate when no subview meets the box. Later subviews
        // replace earlier ones, and as the platform draws later siblings on top, the frontmost
        // match wins.
        std::shared_ptr<View> candidate = view;
        for (const auto& subview : view->subviews())
            if (subview && subview->frame().intersects(box)) candidate = subview;

        // The touched view's own text takes precedence over the subview found above. The text
        // "uiview" in whatever letter case is treated as no text.
        if (auto own = ElementDetails::componentText(view.get()); own && !own->empty() && !equalsIgnoringCase(*own, "uiview"))
            return *own;

        // The fallbacks run from the most to the least specific: a text part, then a Title part,
        // then the class name. A label described with text = 'Pay' yields "Pay"; a plain view with
        // neither part yields its class name.
        const std::string description = candidate->description();
        std::string title = componentTextByRegex(description);
        if (title.empty()) title = componentTitleByRegex(description);
        if (title.empty()) title = componentNameByRegex(description);
        return title;
    } catch (...) {
        return {};
    }
}

std::string ViewDetailUtilities::componentNameForLastViewTouchedInView(const std::shared_ptr<View>& view, Point,
                                                                       const std::string& firstComponentName) {
    return parentPathFromView(view, firstComponentName);
}

std::string ViewDetailUtilities::parentPathFromView(const std::shared_ptr<View>& view, const std::string& firstComponentName) {
    try {
        // Collected from the innermost item outwards and reversed when joined. The action, if
        // there is one, must therefore go in first to end up last in the path.
        std::vector<std::string> items;
        if (auto action = actionMethodFromView(view.get())) items.push_back(*action);
        items.push_back(firstComponentName);
        // Up the chain while the responder is a view; the first responder that is not one (the owning
        // controller, or the application for a view outside any controller) is named too.
        std::shared_ptr<platform::Responder> responder = view;
        // The step to the next responder comes before naming, for two reasons: the view's own name
        // is already in the list, and the responder that ends the loop still gets named. A null
        // responder gives an empty name, which is not added.
        while (responder && dynamic_cast<const View*>(responder.get())) {
            responder = responder->nextResponder();
            std::string name = componentNameFromView(responder.get());
            if (!name.empty()) items.push_back(std::move(name));
        }
        std::string path;
        // Items "buy", "UIButton", "UIView", "ShopController" become ShopController, UIView,
        // UIButton, buy, with a separator before each item but the first.
        for (auto it = items.rbegin(); it != items.rend(); ++it) {
            if (it != items.rbegin()) path += kPathSeparator;
            path += *it;
        }
        return path;
    } catch (...) {
        return {};
    }
}

std::string ViewDetailUtilities::componentNameFromView(const platform::Responder* responder) {
    try {
        if (!responder) return {};
        // The match begins at the angle bracket and stops before the colon, which the lookahead
        // leaves out. "<_My_View: 0x1>" matches "<_My_View", and the two removals below turn that
        // into "MyView".
        std::string name = stringFromRegex(responder->description(), "<(.*?)(?=\\:)");
        return removing(removing(std::move(name), "<"), "_");
    } catch (...) {
        return {};
    }
}

std::optional<std::string> ViewDetailUtilities::actionMethodFromView(const View* view) {
    try {
        // The class test keeps the cast below to buttons; the null test covers a path requested
        // without a view.
        if (!view || !view->isKindOfClass("UIButton")) return std::nullopt;
        return actionMethodFromButton(dynamic_cast<const platform::Button*>(view));
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<std::string> ViewDetailUtilities::actionMethodFromButton(const platform::Button* button) {
    try {
        if (!button) return std::nullopt;
        for (const auto& target : button->allTargets()) {
            auto actions = button->actionsForTarget(target.get(), platform::kControlEventTouchUpInside);
            // The first target with a touch-up-inside action decides; targets registered only for
            // other control events are passed over.
            if (actions && !actions->empty()) return actions->front();
        }
        // Actions registered without a target (sent up the responder chain) are the platform's null
        // target, which its target list leaves out: they are asked after the live targets.
        auto untargeted = button->actionsForTarget(nullptr, platform::kControlEventTouchUpInside);
        if (untargeted && !untargeted->empty()) return untargeted->front();
    } catch (...) {
    }
    return std::nullopt;
}

std::string ViewDetailUtilities::componentTextByRegex(const std::string& text) {
    try {
        // The match still holds the label and the quotes, so both are removed: text = 'Pay now'
        // becomes Pay now. The pattern ends at the next apostrophe, so a text containing one is
        // cut there.
        return removing(removing(stringFromRegex(text, "text = '([^']*)'"), "text = "), "'");
    } catch (...) {
        return {};
    }
}

std::string ViewDetailUtilities::componentTitleByRegex(const std::string& text) {
    try {
        // Same trimming for button titles, which stand in double quotes: Title = "Send" becomes
        // Send. An apostrophe inside the title is kept.
        return removing(removing(stringFromRegex(text, "Title = \"([^\"]*)\""), "Title = "), "\"");
    } catch (...) {
        return {};
    }
}

std::string ViewDetailUtilities::componentNameByRegex(const std::string& text) {
    // The angle bracket is not in the allowed first characters, so the match starts behind it:
    // "<UIButton: 0x1>" gives "UIButton" with no trimming. Unlike componentNameFromView,
    // underscores stay.
    return stringFromRegex(text, "([_a-zA-Z0-9-]+.*?)(?=\\:)");
}

std::string ViewDetailUtilities::stringFromRegex(const std::optional<std::string>& text, const std::string& pattern) {
    try {
        if (!text) return {};
        auto regex = platform::RegularExpression::regularExpressionWithPattern(
            pattern, platform::RegularExpression::CaseInsensitive);
        if (!regex) return {};
        auto match = regex->firstMatchInString(*text);
        if (!match) return {};
        // Index 0 is the whole match, not the captured group, which is why callers strip labels,
        // quotes and brackets themselves.
        return match->stringAtIndex(*text, 0);
    } catch (...) {
        return {};
    }
}

}  // namespace tovik
