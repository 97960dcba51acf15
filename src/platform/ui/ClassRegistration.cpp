/*
 * Registers the runtime classes of the user interface in one go. A class is otherwise registered
 * when its staticClass() is first called, for example by a constructor, so this makes the listed
 * classes known before an object of them exists. The work sits in the initialiser of a
 * function-local static, which runs once for the process and makes later calls cheap.
 */
#include "platform/graphics/Image.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/CollectionViewCell.h"
#include "platform/ui/ImagePickerController.h"
#include "platform/ui/PickerView.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/StackView.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/WebView.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Event.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Layer.h"
#include "platform/ui/LongPressGestureRecognizer.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PanGestureRecognizer.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/Touch.h"
#include "platform/ui/Window.h"

namespace tovik::platform {

// Can be called repeatedly and from several threads: the language lets one thread run the
// initialiser while others wait for it. A staticClass() called in the list must not call this
// function itself, since entering the initialiser again from within it is undefined behaviour.
void ensureClassesRegistered() {
    // Each staticClass() registers its class (after its superclasses) exactly once, thread-safely.
    static const bool done = [] {
        // The order of the list is not critical where staticClass() passes its superclass's
        // staticClass() to the registration. Button's call, for instance, first evaluates
        // Control's, which first evaluates View's. A new class needs a line here and its header
        // above.
        Object::staticClass();
        Responder::staticClass();
        Application::staticClass();
        Event::staticClass();
        Touch::staticClass();
        Layer::staticClass();
        Image::staticClass();
        View::staticClass();
        Window::staticClass();
        Control::staticClass();
        Label::staticClass();
        Button::staticClass();
        ImageView::staticClass();
        ScrollView::staticClass();
        NavigationBar::staticClass();
        TabBar::staticClass();
        // Some base classes, such as Control and BarItem, have no include of their own above and
        // are declared through the headers of their subclasses, so removing an include can hide
        // more than one class.
        ViewController::staticClass();
        NavigationController::staticClass();
        TabBarController::staticClass();
        BarItem::staticClass();
        BarButtonItem::staticClass();
        TabBarItem::staticClass();
        NavigationItem::staticClass();
        MenuItem::staticClass();
        GestureRecognizer::staticClass();
        LongPressGestureRecognizer::staticClass();
        TapGestureRecognizer::staticClass();
        PanGestureRecognizer::staticClass();
        ActivityIndicatorView::staticClass();
        AlertAction::staticClass();
        AlertController::staticClass();
        CollectionView::staticClass();
        CollectionViewCell::staticClass();
        ImagePickerController::staticClass();
        PickerView::staticClass();
        SearchBar::staticClass();
        SegmentedControl::staticClass();
        StackView::staticClass();
        Switch::staticClass();
        TableView::staticClass();
        TableViewCell::staticClass();
        TextField::staticClass();
        TextView::staticClass();
        WebView::staticClass();
        // The value only gives the static something to be initialised with; what matters is that
        // the lambda has run.
        return true;
    }();
    (void)done;
}

}  // namespace tovik::platform
