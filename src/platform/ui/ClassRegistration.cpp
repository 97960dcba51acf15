#include "platform/graphics/Image.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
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

void ensureClassesRegistered() {
    // Each staticClass() registers its class (after its superclasses) exactly once, thread-safely.
    static const bool done = [] {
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
        return true;
    }();
    (void)done;
}

}  // namespace tovik::platform
