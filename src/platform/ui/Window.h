#pragma once
// Windows: the root of a view tree, shown on the screen, holding a root view controller. A window is
// hidden until made visible; the application lists the windows made visible and the key window.
// The window hands the touches of an event to the gesture recognizers of each touch's view and its
// ancestors, then to the view itself.
#include "TovikSDK/TovikExport.h"
#include <memory>

#include "platform/ui/View.h"

namespace tovik::platform {

class ViewController;

// Posted on the main thread, with the window as its object, when a window becomes visible (its root
// view installed).
inline constexpr const char* UIWindowDidBecomeVisibleNotification = "UIWindowDidBecomeVisibleNotification";

class TOVIK_EXPORT Window : public View {
public:
    // A window covering the main screen (390 x 844 without one) unless a frame is given.
    Window();
    explicit Window(Rect frame);
    static Class* staticClass();

    std::shared_ptr<ViewController> rootViewController() const { return root_; }
    // Installs the controller's view filling the window (the controller appears when the window is visible).
    void setRootViewController(std::shared_ptr<ViewController> controller);

    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    void setHidden(bool hidden) override;
    double windowLevel() const { return level_; }
    void setWindowLevel(double level) { level_ = level; }

    // The responder that holds the keyboard focus, or null.
    std::shared_ptr<Responder> firstResponder() const { return firstResponder_.lock(); }
    void setFirstResponder(const std::shared_ptr<Responder>& responder) { firstResponder_ = responder; }

    // Delivers an event's touches (the application's own sendEvent: calls this).
    virtual void sendEvent(Event* event);

    EdgeInsets safeAreaInsets() const override;
    // Safe-area insets settable by tests and the host (defaults follow the orientation of the bounds).
    void setSafeAreaInsetsOverride(std::optional<EdgeInsets> insets) { safeOverride_ = insets; }

    std::shared_ptr<Responder> nextResponder() const override;

    // Schedules one layout pass of this window on the main run loop (coalesced).
    void scheduleLayoutPass();

protected:
    void describeProperties(std::vector<std::string>& parts) const override;
    void boundsSizeDidChange(Size oldSize) override;

private:
    void installRootView();
    std::shared_ptr<ViewController> root_;
    std::weak_ptr<Responder> firstResponder_;
    std::optional<EdgeInsets> safeOverride_;
    double level_ = 0;
    bool layoutScheduled_ = false;
};

}  // namespace tovik::platform
