#pragma once
// A stack of controllers with a navigation bar. Push and pop update the stack first, then run the
// appearance calls (the leaving controller's viewWillDisappear:, the arriving one's viewWillAppear:),
// then swap the views; a navigation controller that is not on screen only updates its stack.
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <vector>

#include "platform/ui/ViewController.h"

namespace tovik::platform {

class NavigationBar;

class TOVIK_EXPORT NavigationController : public ViewController {
public:
    NavigationController();
    explicit NavigationController(std::shared_ptr<ViewController> root);
    static Class* staticClass();

    const std::vector<std::shared_ptr<ViewController>>& viewControllers() const { return stack_; }
    void setViewControllers(std::vector<std::shared_ptr<ViewController>> controllers, bool animated = false);
    // Pushing a controller already in the stack raises the platform's invalid-argument exception.
    void pushViewController(const std::shared_ptr<ViewController>& controller, bool animated);
    // The popped controller, or null at the root.
    std::shared_ptr<ViewController> popViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToRootViewControllerAnimated(bool animated);
    std::vector<std::shared_ptr<ViewController>> popToViewController(const std::shared_ptr<ViewController>& controller,
                                                                     bool animated);
    std::shared_ptr<ViewController> topViewController() const { return stack_.empty() ? nullptr : stack_.back(); }
    // What presents over the navigation controller, else its top controller.
    std::shared_ptr<ViewController> visibleViewController() const;

    std::shared_ptr<NavigationBar> navigationBar();
    bool isNavigationBarHidden() const { return barHidden_; }
    void setNavigationBarHidden(bool hidden, bool animated = false);

    void loadView() override;
    void layoutContainerView() override;
    std::vector<std::shared_ptr<ViewController>> childViewControllersForAppearance() const override;

private:
    bool isOnScreen();
    void transition(const std::shared_ptr<ViewController>& from, const std::shared_ptr<ViewController>& to, bool animated);
    void installTopView();
    std::vector<std::shared_ptr<ViewController>> stack_;
    std::shared_ptr<NavigationBar> bar_;
    bool barHidden_ = false;
};

}  // namespace tovik::platform
