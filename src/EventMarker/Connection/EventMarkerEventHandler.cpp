#include "EventMarker/Connection/EventMarkerEventHandler.h"

#include <array>
#include <cmath>

#include "EventMarker/Connection/EventMarkerConnectionManager.h"
#include "capture/RecorderBridge.h"
#include "capture/TouchEventHandler.h"
#include "capture/ViewDetailUtilities.h"
#include "core/SDKConfigManager.h"
#include "core/events/AbstractEvent.h"
#include "core/events/EventType.h"
#include "core/events/TapEvent.h"
#include "platform/dispatch/DispatchQueue.h"
#include "platform/foundation/Base64.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/Device.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "recording/TovikRecorder.h"
#include "recording/TovikRecorderDelegate.h"

namespace tovik {

using platform::Rect;

namespace {

// Names are compared exactly, so a subclass with another name is not matched. Keep the 7 in step
// with the list: a larger size would leave null entries, and comparing a std::string with a null
// pointer is undefined.
constexpr std::array<const char*, 7> kIgnoredKeyboardClasses = {
    "UIKeyboardDockItemButton",          "UIKeyboardLayoutStar",           "UIKeyboardEmojiCollectionInputView",
    "UIKeyboardEmojiCollectionViewCell", "UIMorphingLabel",                "UIKeyboardEmojiCategoryBar_iPhone",
    "UIKeyboardEmojiCollectionView"};

// Stands in for a tap without a touched view: its picture and its context.
std::shared_ptr<platform::View> placeholderLabel() {
    // This label is never put in a window, so imageWithView draws it by itself, as a picture of
    // 220 x 50 pixels.
    auto label = std::make_shared<platform::Label>(Rect(0, 0, 220, 50));
    label->setText("No Image Detected");
    label->textColor = platform::Color::blackColor();
    label->setBackgroundColor(platform::Color::lightGrayColor());
    return label;
}

// The first responder that is not a view, following the chain from `view`.
std::optional<std::string> contextResponderClass(const std::shared_ptr<platform::View>& view) {
    // A chain that ends without such a responder gives nullopt, and the keys built from it are
    // then left out of the message.
    std::shared_ptr<platform::Responder> responder = view;
    while (responder && dynamic_cast<platform::View*>(responder.get())) responder = responder->nextResponder();
    if (!responder) return std::nullopt;
    return responder->className();
}

// The separator is a string, so the search resumes after its whole length. An empty path gives one
// empty part, and a trailing separator adds an empty last part.
std::vector<std::string> splitPath(const std::string& path) {
    std::vector<std::string> parts;
    const std::string separator = ViewDetailUtilities::kPathSeparator;
    std::size_t start = 0;
    for (;;) {
        auto at = path.find(separator, start);
        parts.push_back(path.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + separator.size();
    }
}

// The masking registry as seen by the picture of one window: the masked views drawn in that window.
// Views of other windows are left out, as the picture does not draw them.
class PictureMaskRegistry final : public TovikRecorderDelegate {
public:
    explicit PictureMaskRegistry(const platform::Window* window) : window_(window) {}
    std::vector<std::shared_ptr<platform::View>> maskableViews() override {
        std::vector<std::shared_ptr<platform::View>> inWindow;
        for (auto& view : RecorderBridge::maskableViews())
            if (view && view->window().get() == window_) inWindow.push_back(view);
        return inWindow;
    }
    std::vector<std::shared_ptr<platform::View>> unMaskedViews() override { return RecorderBridge::unMaskedViews(); }
    void videoCaptureSizeDidChange() override {}

private:
    const platform::Window* window_;
};

// Paints the masks of `window`'s sensitive views into `context`, which holds that window drawn at
// its bounds, with the mask pass of a video frame. A recorder of its own runs the pass: the
// picture has no covered history, so every masked view of the window is painted, and the counts of
// the video's own recorder are left alone.
void maskPicture(platform::GraphicsContext& context, const std::shared_ptr<platform::Window>& window) {
    auto registry = std::make_shared<PictureMaskRegistry>(window.get());
    auto recorder = TovikRecorder::create();
    recorder->setDelegate(registry);
    // The pass places masks as the frame shows the screen (the key window's origin at the frame's
    // origin); this picture's origin is the window's own.
    const platform::Point origin = TovikRecorder::frameOrigin();
    context.saveGState();
    context.translateCTM(origin.x - window->frame().origin.x, origin.y - window->frame().origin.y);
    recorder->maskSensitiveInformationInContext(context);
    context.restoreGState();
}

// The event as a tap, when it is one (a press is a kind of tap event but not a tap).
std::shared_ptr<TapEvent> tapOf(const std::shared_ptr<AbstractEvent>& event) {
    if (!event || event->eventType() != EventType::Tap) return nullptr;
    return std::dynamic_pointer_cast<TapEvent>(event);
}

}  // namespace

EventMarkerEventHandler& EventMarkerEventHandler::sharedInstance() {
    // Never deleted, so the blocks queued with `this` stay valid until the process ends.
    static EventMarkerEventHandler* instance = new EventMarkerEventHandler();
    return *instance;
}

bool EventMarkerEventHandler::isIgnoredKeyboardClass(const std::string& className) {
    for (const char* name : kIgnoredKeyboardClasses)
        if (className == name) return true;
    return false;
}

void EventMarkerEventHandler::sendEventMarkerEvent(const std::shared_ptr<AbstractEvent>& event,
                                                   const std::shared_ptr<platform::View>& view) {
    // Checked before any view is examined, so an unregistered client costs a tap almost nothing.
    if (!event || !EventMarkerConnectionManager::sharedInstance().registered()) return;
    if (view) {
        if (isIgnoredKeyboardClass(view->className())) return;
        // Only the direct superview is looked at; a view nested deeper in a keyboard view is still
        // reported.
        if (auto superview = view->superview(); superview && isIgnoredKeyboardClass(superview->className())) return;
    }
    // Read now and not in the queued block, because the view's hierarchy may have changed by the
    // time the block runs.
    const auto action = ViewDetailUtilities::actionMethodFromView(view.get());
    const auto pictured = view ? view : placeholderLabel();

    EventMarkerEvent details;
    details.event = event;
    if (view) details.targetViewClass = view->className();
    details.currentContextPath = contextResponderClass(pictured);
    // Empty without a view, so a tap with neither view nor action is named "Tap on " with nothing
    // after it.
    const std::string className = details.targetViewClass.value_or("");
    switch (event->eventType()) {
        case EventType::Tap:
            // The action wins over the class: a UIButton with the action "save:" gives "Tap on
            // save:", one without an action "Tap on UIButton".
            details.eventName = "Tap on " + (action ? *action : className);
            break;
        // Only taps are handed over today; the other gestures would be named by their view's class.
        case EventType::Swipe:
            details.eventName = "Swipe on " + className;
            break;
        case EventType::Pinch:
            details.eventName = "Pinch on " + className;
            break;
        case EventType::Press:
            details.eventName = "Press on " + className;
            break;
        default:
            details.eventName = "";
            break;
    }

    // The captured shared pointers keep the event and the view alive until the block has run. The
    // picture shows the view as it is then, which may differ from its look at the tap, while the
    // names are those taken above.
    platform::DispatchQueue::main()->async([this, details, pictured, action] {
        auto message = messageWithEvent(details, pictured, action);
        EventMarkerConnectionManager::sharedInstance().sendMessage(std::move(message), details.event);
    });
}

nlohmann::json EventMarkerEventHandler::dictionaryWithEvent(const EventMarkerEvent& details) {
    std::optional<std::string> content = details.targetViewClass;
    // The tap's own value replaces the class name here, whereas "eventValue" in messageWithEvent
    // uses the action or the class. A UIButton with the value "Save" and no action has the content
    // "Save" but the event value "UIButton".
    if (auto tap = tapOf(details.event); tap && tap->value()) content = tap->value();
    // "snapshotProperties" needs the explicit json::array(), since empty braces would not give an
    // empty array here.
    nlohmann::json payload = {{"library", "iOS"},
                              {"name", details.eventName},
                              {"category", "iOS_UIELEMENT"},
                              {"definitionType", "SINGLE"},
                              {"eventType", "CLICK"},
                              {"scope", "GLOBAL"},
                              {"snapshotProperties", nlohmann::json::array()},
                              {"serialized", ""},
                              {"pathCondition", ""}};
    // Without a value and a class name the three keys are left out, not sent as null.
    if (content) {
        payload["content"] = *content;
        payload["startingPoint"] = *content;
        payload["eventContent"] = *content;
    }
    if (details.currentContextPath) payload["currentContextPath"] = *details.currentContextPath;
    if (auto configuration = SDKConfigManager::sharedInstance().currentConfiguration(); configuration && configuration->appid)
        payload["projectId"] = *configuration->appid;
    return payload;
}

nlohmann::json EventMarkerEventHandler::messageWithEvent(const EventMarkerEvent& details,
                                                         const std::shared_ptr<platform::View>& view,
                                                         const std::optional<std::string>& actionMethod) {
    nlohmann::json message = {{"type", "define-event"}};
    std::optional<std::string> elements;
    auto tap = tapOf(details.event);
    if (tap && tap->source()) {
        message["eventSource"] = *tap->source();
        // The path is split into "components" below only when it is a string; a value of another
        // type still travels inside "eventSource".
        auto it = tap->source()->find("elements");
        if (it != tap->source()->end() && it->is_string()) elements = it->get<std::string>();
    } else {
        message["eventSource"] = nlohmann::json::object();
    }
    if (!tap) {
        message["eventValue"] = "";  // other gestures carry an empty source and event value
    } else if (const auto eventValue = actionMethod ? actionMethod : details.targetViewClass) {
        // With neither an action nor a class name the key is missing altogether, unlike the empty
        // string of other gestures.
        message["eventValue"] = *eventValue;
    }
    message["title"] = details.eventName;
    if (details.currentContextPath) message["sourceViewController"] = *details.currentContextPath;
    message["eventPayload"] = dictionaryWithEvent(details);
    // A view that cannot be drawn costs only the "image" key; the rest of the message is still
    // built.
    if (auto picture = encodeToBase64String(imageWithView(view))) message["image"] = *picture;
    if (actionMethod) message["actionMethod"] = *actionMethod;
    if (details.targetViewClass) message["targetViewClass"] = *details.targetViewClass;
    if (elements) message["components"] = splitPath(*elements);
    auto& manager = EventMarkerConnectionManager::sharedInstance();
    nlohmann::json sender = {{"deviceName", platform::Device::currentDevice().name()},
                             {"deviceIP", manager.getOurIpAddress()},
                             {"port", EventMarkerConnectionManager::kPairedPort}};
    if (auto siteId = SDKConfigManager::sharedInstance().siteId()) sender["siteId"] = *siteId;
    message["sender"] = sender;
    return message;
}

std::shared_ptr<platform::Image> EventMarkerEventHandler::imageWithView(const std::shared_ptr<platform::View>& view) {
    auto keyWindow = platform::Application::shared().keyWindow();
    if (!view || !keyWindow) return nullptr;
    auto window = view->window();
    if (!window) {
        // Off screen (the placeholder of a tap without a view, or a view removed since the tap): its
        // own drawing. No mask can be placed on it, so a sensitive one gives no picture at all.
        if (TouchEventHandler::isSensitive(view)) return nullptr;
        const Rect own = view->bounds();
        if (!(own.size.width >= 1) || !(own.size.height >= 1)) return nullptr;
        platform::GraphicsContext::beginImageContext(own.size, view->isOpaque(), 1);
        view->drawViewHierarchyInRect(own, false);
        auto image = platform::GraphicsContext::imageFromCurrentImageContext();
        platform::GraphicsContext::endImageContext();
        return image;
    }
    // The key window, or the view's own window when it lies in another (a floating panel).
    const auto superview = view->superview();
    const Rect rect = superview ? superview->convertRectToView(view->frame(), window.get()) : view->frame();
    if (!(rect.size.width >= 1) || !(rect.size.height >= 1)) return nullptr;

    const auto screen = platform::Screen::mainScreen();
    const double scale = screen ? screen->scale() : 1;
    const Rect bounds = window->bounds();
    platform::GraphicsContext::beginImageContext(bounds.size, window->isOpaque(), scale);
    std::shared_ptr<platform::Image> whole;
    try {
        window->drawViewHierarchyInRect(bounds, false);
        // Sensitive views are painted over as in a video frame before the element is cut out.
        if (auto context = platform::GraphicsContext::current()) {
            maskPicture(*context, window);
            whole = platform::GraphicsContext::imageFromCurrentImageContext();
        }
    } catch (...) {
        // A window that fails to draw or mask may have left content without its masks: no picture.
        whole.reset();
    }
    platform::GraphicsContext::endImageContext();
    return getSubImageFrom(whole, rect);
}

std::shared_ptr<platform::Image> EventMarkerEventHandler::getSubImageFrom(const std::shared_ptr<platform::Image>& image,
                                                                         const Rect& rect) {
    // Tested before rounding: a width of 0.6 is refused although it would round to 1. The target
    // is therefore at least 1 x 1.
    if (!image || !(rect.size.width >= 1) || !(rect.size.height >= 1)) return nullptr;
    const auto size = image->size();
    // Whole pixels at scale 1: a rectangle of w x h points gives w x h pixels.
    const platform::Size target{std::round(rect.size.width), std::round(rect.size.height)};
    platform::GraphicsContext::beginImageContext(target, false, 1);
    std::shared_ptr<platform::Image> cropped;
    if (auto context = platform::GraphicsContext::current()) {
        context->clipToRect(Rect(0, 0, target.width, target.height));
        // Shifting the full image left and up brings the wanted corner to the origin. For a
        // rectangle at (20, 100) of 80.4 x 30.6 the target is 80 x 31 and the image is drawn at
        // (-20, -100). Parts of the target that the image does not cover stay transparent, as the
        // context is not opaque.
        context->drawImageTopDown(Rect(-rect.origin.x, -rect.origin.y, size.width, size.height), *image);
        cropped = platform::GraphicsContext::imageFromCurrentImageContext();
    }
    platform::GraphicsContext::endImageContext();
    return cropped;
}

std::optional<std::string> EventMarkerEventHandler::encodeToBase64String(const std::shared_ptr<platform::Image>& image) {
    if (!image) return std::nullopt;
    const auto png = image->pngData();
    // An image that yields no PNG bytes counts as no picture, so the message never carries an
    // empty "image".
    if (png.empty()) return std::nullopt;
    const std::string flat = platform::Base64::encode(std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
    std::string lines;
    lines.reserve(flat.size() + flat.size() / 64 * 2);
    // The break goes before each line but the first, so the text does not end in CR LF. 200
    // characters give lines of 64, 64, 64 and 8 with three breaks, 206 characters in all, which is
    // what was reserved.
    for (std::size_t at = 0; at < flat.size(); at += 64) {
        if (at > 0) lines += "\r\n";
        lines += flat.substr(at, 64);
    }
    return lines;
}

}  // namespace tovik
