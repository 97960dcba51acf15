/*
 * Walks from a root controller to the one on screen, one step per pass: into a navigation
 * controller's visible controller, a tab bar controller's selected one, or whatever the current
 * controller presents.
 */
#include "core/ViewControllerUtilities.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"

namespace tovik {

using platform::NavigationController;
using platform::TabBarController;
using platform::ViewController;

std::shared_ptr<ViewController> ViewControllerUtilities::topViewControllerFromBase(const std::shared_ptr<ViewController>& root) {
    // Iterative, with a bound: a broken presentation chain must not recurse forever.
    std::shared_ptr<ViewController> current = root;
    for (int depth = 0; current && depth < 64; ++depth) {
        std::shared_ptr<ViewController> next;
        if (auto nav = std::dynamic_pointer_cast<NavigationController>(current)) {
            next = nav->visibleViewController();
            if (!next) return nullptr;  // an empty stack shows nothing
        } else if (auto tab = std::dynamic_pointer_cast<TabBarController>(current); tab && tab->selectedViewController()) {
            next = tab->selectedViewController();
        } else {
            next = current->presentedViewController();
        }
        // A controller that leads nowhere, or back to itself, is the answer; a longer loop is
        // ended only by the bound.
        if (!next || next == current) return current;
        current = next;
    }
    // Reached with a null root, or after 64 steps with the controller found last.
    return current;
}

}  // namespace tovik
