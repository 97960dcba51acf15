#pragma once
// The controller a person sees under a root controller.
#include <memory>

namespace tovik::platform {
class ViewController;
}

namespace tovik {

class ViewControllerUtilities {
public:
    // A navigation controller gives the top controller of its visible controller; a tab bar controller
    // with a selection gives that of its selected controller; any other controller (and a tab bar
    // controller without a selection) gives that of the controller it presents, else itself. Null
    // for a null root and for a navigation controller with nothing to show. Main thread.
    static std::shared_ptr<platform::ViewController> topViewControllerFromBase(
        const std::shared_ptr<platform::ViewController>& root);
};

}  // namespace tovik
