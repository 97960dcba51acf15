#pragma once
// View controllers: a lazily loaded root view (loadView, then viewDidLoad), appearance calls
// (viewWillAppear: and viewWillLayoutSubviews go through the method table), containment, and modal
// presentation. Transitions run synchronously: appearance calls, the view change and the completion
// all happen inside the call that starts them.
//
// Presentation: presentViewController sets presentedViewController / presentingViewController before
// the presented controller's viewWillAppear:, puts its view full size in a "UITransitionView" on top
// of the window, and then calls the completion. Children of a container present from their
// container's root (so presentedViewController answers the same for a container and its children).
#include "TovikSDK/TovikExport.h"
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"

namespace tovik::platform {

class View;
class Window;
class NavigationController;
class TabBarController;
class NavigationItem;
class TabBarItem;

enum class ModalPresentationStyle {
    Automatic = -2, None = -1, FullScreen = 0, PageSheet = 1, FormSheet = 2, CurrentContext = 3, Custom = 4,
    OverFullScreen = 5, OverCurrentContext = 6, Popover = 7
};

class TOVIK_EXPORT ViewController : public Responder {
public:
    ViewController();
    ~ViewController() override;
    static Class* staticClass();

    // ---- view ----
    // Loads the view on first use.
    std::shared_ptr<View> view();
    std::shared_ptr<View> viewIfLoaded() const { return view_; }
    bool isViewLoaded() const { return view_ != nullptr; }
    void setView(std::shared_ptr<View> view);
    void loadViewIfNeeded() { view(); }
    // Makes the root view (default: a plain view the size of the main screen). Subclasses override.
    virtual void loadView();
    virtual void viewDidLoad() {}

    // ---- appearance (the platform's own; subclasses override and call the base) ----
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    // Through the method table.
    void dispatchViewWillAppear(bool animated);
    void dispatchViewWillLayoutSubviews();
    // Starts / ends an appearance change of this controller and the children it forwards to.
    void beginAppearanceTransition(bool isAppearing, bool animated);
    void endAppearanceTransition();
    // True between viewWillAppear: and viewWillDisappear:.
    bool isAppearing() const { return appearance_ == Appearance::Appearing || appearance_ == Appearance::Appeared; }

    // ---- identity ----
    const std::optional<std::string>& title() const { return title_; }
    virtual void setTitle(std::optional<std::string> title);
    std::shared_ptr<NavigationItem> navigationItem();
    std::shared_ptr<TabBarItem> tabBarItem();

    // ---- containment ----
    std::shared_ptr<ViewController> parentViewController() const { return parent_.lock(); }
    const std::vector<std::shared_ptr<ViewController>>& childViewControllers() const { return children_; }
    void addChildViewController(const std::shared_ptr<ViewController>& child);
    void removeFromParentViewController();
    virtual void willMoveToParentViewController(ViewController* parent) {}
    virtual void didMoveToParentViewController(ViewController* parent) {}
    std::shared_ptr<NavigationController> navigationController() const;
    std::shared_ptr<TabBarController> tabBarController() const;

    // The size the controller would like when shown inside another (an alert's content).
    Size preferredContentSize;

    // ---- presentation ----
    std::shared_ptr<ViewController> presentedViewController() const;
    std::shared_ptr<ViewController> presentingViewController() const;
    // Refused (logged, completion not called) when this controller's view is not in a window or it
    // already presents a controller.
    void presentViewController(const std::shared_ptr<ViewController>& controller, bool animated,
                               std::function<void()> completion = nullptr);
    // Dismisses what this controller presents, or, when it presents nothing, this controller itself
    // from its presenter. The completion runs in every case.
    void dismissViewControllerAnimated(bool animated, std::function<void()> completion = nullptr);
    ModalPresentationStyle modalPresentationStyle() const { return presentationStyle_; }
    void setModalPresentationStyle(ModalPresentationStyle s) { presentationStyle_ = s; }
    bool isBeingPresented() const { return beingPresented_; }
    bool isBeingDismissed() const { return beingDismissed_; }
    // The delegate that supplies a custom presentation (kept, not consulted by this layer).
    std::weak_ptr<Object> transitioningDelegate;

    std::shared_ptr<Responder> nextResponder() const override;
    std::string description() const override;

    // The controllers this one forwards its appearance to (default: children whose views are in this
    // controller's view).
    virtual std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const;
    // Platform layout of a container's own view, run between viewWillLayoutSubviews and
    // layoutSubviews of its root view.
    virtual void layoutContainerView() {}
    // Updates the system insets of the scroll views at the top of this controller's view.
    void updateScrollViewInsets();

private:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };
    std::shared_ptr<ViewController> presentationRoot();
    std::shared_ptr<View> view_;
    std::optional<std::string> title_;
    std::shared_ptr<NavigationItem> navigationItem_;
    std::shared_ptr<TabBarItem> tabBarItem_;
    std::weak_ptr<ViewController> parent_;
    std::vector<std::shared_ptr<ViewController>> children_;
    std::shared_ptr<ViewController> presented_;
    std::weak_ptr<ViewController> presenting_;
    std::shared_ptr<View> presentationContainer_;
    ModalPresentationStyle presentationStyle_ = ModalPresentationStyle::Automatic;
    Appearance appearance_ = Appearance::Disappeared;
    bool appearanceAnimated_ = false;
    bool loadingView_ = false;
    bool beingPresented_ = false;
    bool beingDismissed_ = false;
};

}  // namespace tovik::platform
