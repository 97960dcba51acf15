/*
 * Stores an alert's parts and turns them into views only at layout time. loadView builds the fixed
 * frame once: a dimming view, a rounded box in it and a scroll view in the box. Each layout pass
 * then empties the scroll view and refills it from the title, message, content controller, text
 * fields and actions, with a running y giving the content height. A touch on a button and
 * tapActionWithTitle both end in tap, which dismisses the alert and runs the handler from the
 * dismissal's completion. Instances must be owned by a shared_ptr, since layout and tap call
 * shared_from_this.
 */
#include "platform/ui/AlertController.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"

namespace tovik::platform {

namespace {
// The height of a one-line title or message, and the space an alert keeps from the screen's edges.
constexpr double kMinimumTextHeight = 22;
constexpr double kScreenMargin = 20;
}  // namespace

Class* AlertController::staticClass() {
    // The static's initialiser runs once, on the first call. The two view classes are registered
    // here too because loadView and layout look them up by name; the constructor calls
    // staticClass, so they exist before either runs.
    static Class* cls = [] {
        Class* c = Runtime::registerClass("UIAlertController", ViewController::staticClass());
        Runtime::registerClass("_UIAlertControllerView", View::staticClass());
        Runtime::registerClass("_UIAlertControllerActionView", Control::staticClass());
        return c;
    }();
    return cls;
}

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
    setClass(staticClass());
    ViewController::setTitle(std::move(title));
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                          std::optional<std::string> message,
                                                                          AlertControllerStyle style) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), style);
}

void AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
    // A null action is dropped, while the same action added twice gets two buttons. Layout is
    // requested only when the view is loaded, so adding actions does not force loadView.
    if (action) actions_.push_back(action);
    if (auto v = viewIfLoaded()) v->setNeedsLayout();
}

void AlertController::addTextFieldWithConfigurationHandler(std::function<void(TextField&)> configure) {
    auto tf = std::make_shared<TextField>();
    tf->borderStyle = TextBorderStyle::Line;
    // The handler runs at once, before the field is listed, and can override the line border set
    // above. An empty function is allowed.
    if (configure) configure(*tf);
    textFields_.push_back(tf);
}

void AlertController::setContentViewController(std::shared_ptr<ViewController> c) {
    // The old child is detached while content_ still points to it. Passing null just clears the
    // slot.
    if (content_) content_->removeFromParentViewController();
    content_ = std::move(c);
    if (content_) {
        addChildViewController(content_);
        content_->didMoveToParentViewController(this);
    }
}

void AlertController::loadView() {
    auto s = Screen::mainScreen();
    // Without a main screen the view starts at 390 by 844; layout later works from the view's
    // actual bounds.
    auto dim = std::make_shared<View>(s ? s->bounds() : Rect(0, 0, 390, 844));
    dim->setBackgroundColor(Color::blackColor(0.2));
    box_ = std::make_shared<View>();
    box_->setClass(Runtime::classNamed("_UIAlertControllerView"));
    box_->setBackgroundColor(Color::grayColor(0.97));
    box_->layer().cornerRadius = 14;
    // Clipping makes the rounded corners cut the scrolled content as well.
    box_->setClipsToBounds(true);
    dim->addSubview(box_);
    scroll_ = std::make_shared<ScrollView>();
    scroll_->setBackgroundColor(std::nullopt);
    box_->addSubview(scroll_);
    setView(dim);
}

void AlertController::viewWillLayoutSubviews() {
    ViewController::viewWillLayoutSubviews();
    auto v = viewIfLoaded();
    // scroll_ is created together with box_ in loadView, so this test covers both pointers.
    if (!v || !box_) return;
    // Removing a view changes the list being walked, hence the copy. Labels and buttons are made
    // anew below and would pile up if the old ones stayed; text fields and the content view
    // survive because members own them.
    for (auto& sub : std::vector<std::shared_ptr<View>>(scroll_->subviews())) sub->removeFromSuperview();
    // An action sheet keeps 8 points free on each side: a view 390 wide gives 374.
    double width = style_ == AlertControllerStyle::Alert ? 270 : v->bounds().size.width - 16;
    double y = 12;
    // Title and message wrap at words within the alert and take the lines they need.
    auto addLabel = [&](const std::optional<std::string>& text, bool bold) {
        if (!text || text->empty()) return;
        auto l = std::make_shared<Label>();
        l->setText(text);
        l->font = bold ? Font::boldSystemFont(17) : Font::systemFont(13);
        l->textAlignment = TextAlignment::Center;
        l->numberOfLines = 0;
        // The text is inset by 12 on each side, so an alert 270 wide measures its lines at 246.
        const double h = std::max(kMinimumTextHeight, l->heightForWidth(width - 24));
        l->setFrame(Rect(12, y, width - 24, h));
        scroll_->addSubview(l);
        y += h + 4;
    };
    addLabel(title(), true);
    addLabel(message_, false);
    if (content_) {
        auto cv = content_->view();
        // A content view without a height gets 120. The height set here is read back on the next
        // pass, so it stays the same from pass to pass.
        double h = cv->frame().size.height > 0 ? cv->frame().size.height : 120;
        cv->setFrame(Rect(0, y, width, h));
        scroll_->addSubview(cv);
        y += h;
    }
    for (auto& tf : textFields_) {
        // Each field takes 36 points: 4 above, 28 for the field and 4 below.
        tf->setFrame(Rect(12, y + 4, width - 24, 28));
        scroll_->addSubview(tf);
        y += 36;
    }
    for (auto& action : actions_) {
        auto button = std::make_shared<Control>(Rect(0, y, width, 44));
        button->setClass(Runtime::classNamed("_UIAlertControllerActionView"));
        auto label = std::make_shared<Label>(Rect(0, 0, width, 44));
        label->setText(action->title());
        label->textAlignment = TextAlignment::Center;
        label->textColor = action->style() == AlertActionStyle::Destructive ? Color::redColor() : Color::systemBlueColor();
        button->addSubview(label);
        // The controller owns the button through box_ and scroll_, so a strong capture in the
        // button's closure would form a cycle and keep the alert alive.
        std::weak_ptr<AlertController> weak = std::static_pointer_cast<AlertController>(shared_from_this());
        std::weak_ptr<AlertAction> weakAction = action;
        button->addTarget(nullptr, "_actionTapped:", kControlEventTouchUpInside, [weak, weakAction](Control&, Event*) {
            auto self = weak.lock();
            auto a = weakAction.lock();
            if (self && a) self->tap(a);
        });
        scroll_->addSubview(button);
        y += 44;
    }
    const Rect b = v->bounds();
    const double contentHeight = y + 4;
    // An alert taller than the screen keeps a margin at both ends and scrolls its content.
    const EdgeInsets safe = v->safeAreaInsets();
    // With a height of 844 and safe insets of 47 and 34, available is 844 - 81 - 40 = 723. Content
    // of 900 is cut to 723 and starts at 67; content of 200 starts at 67 + 261.5 = 328.5. The
    // lower bound keeps the height positive on very small views.
    const double available = std::max(kMinimumTextHeight, b.size.height - safe.top - safe.bottom - 2 * kScreenMargin);
    const double h = std::min(contentHeight, available);
    const double top = safe.top + kScreenMargin + (available - h) / 2;
    // A sheet is anchored to the bottom instead, ending 34 points above the edge.
    box_->setFrame(style_ == AlertControllerStyle::Alert ? Rect((b.size.width - width) / 2, top, width, h)
                                                         : Rect(8, b.size.height - h - 34, width, h));
    scroll_->setFrame(Rect(0, 0, width, h));
    scroll_->setContentSize(Size{width, contentHeight});
    scroll_->setScrollEnabled(contentHeight > h);
    // If the content shrinks until it fits, an offset left from earlier scrolling would keep it
    // shifted while scrolling is off.
    if (contentHeight <= h) scroll_->setContentOffset(Point{0, 0});
}

bool AlertController::tapActionWithTitle(const std::string& title) {
    // The first enabled match in the order of adding wins; a disabled action with the same title
    // is passed over.
    for (auto& a : actions_)
        if (a->title() && *a->title() == title && a->isEnabled()) {
            tap(a);
            return true;
        }
    return false;
}

void AlertController::tap(const std::shared_ptr<AlertAction>& action) {
    // The flag drops a second tap that arrives while the dismissal call below is still running.
    if (tapping_ || !action->isEnabled()) return;
    tapping_ = true;
    // Dismissal may release the last other owner, and tapping_ is still written after it.
    auto self = shared_from_this();
    auto handler = action->handler();
    // The closure holds its own copies of the handler and the action, so both outlive the alert if
    // completion comes later.
    dismissViewControllerAnimated(true, [handler, action] {
        if (handler) handler(*action);
    });
    tapping_ = false;
}

}  // namespace tovik::platform
