/*
 * Builds the demo app's three screens in code and hands what the user does on them to the host
 * through callbacks. The constructors give each controller a runtime class name; the views are
 * created later, in viewDidLoad, so the public view pointers stay null until then. Each callback
 * is looked up when the event fires, so it may be set after the screen has loaded, and an event
 * with none set does nothing. The list screen is its own table's data source and delegate, serving
 * rows straight from its items.
 */
#include "DemoScreens.h"

#include "TovikSDK/Tovik.h"

#include "platform/graphics/Color.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/View.h"

namespace demo {

using namespace tovik::platform;

namespace {
const Color kBackground = Color::fromBytes(246, 246, 250);
const Color kAccent = Color::fromBytes(0, 122, 255);
// The app's own controller classes, as the runtime names them (screen names and element paths).
Class* appClass(const char* name) {
    ensureClassesRegistered();
    // Registers a name only if the lookup misses, so a second controller of the same kind shares
    // the first one's class.
    if (Class* existing = Runtime::classNamed(name)) return existing;
    return Runtime::registerClass(name, "UIViewController");
}
}  // namespace

SignInViewController::SignInViewController() { setClass(appClass("SignInViewController")); }

void SignInViewController::viewDidLoad() {
    setTitle(std::string("Sign in"));
    auto root = view();
    root->setBackgroundColor(kBackground);

    // Frames are fixed points: 24 + 342 leaves a 24-point right margin on a 390-point-wide screen.
    // The fields sit 12 points apart, e.g. 200 + 44 + 12 = 256.
    auto heading = std::make_shared<Label>(Rect(24, 130, 342, 40));
    heading->setText(std::string("Welcome back"));
    heading->font = Font::systemFont(28);
    root->addSubview(heading);

    userField = std::make_shared<TextField>(Rect(24, 200, 342, 44));
    userField->setPlaceholder(std::string("User name"));
    userField->setTextContentType(std::string(kTextContentTypeUsername));
    userField->setBackgroundColor(Color::whiteColor());
    root->addSubview(userField);

    passwordField = std::make_shared<TextField>(Rect(24, 256, 342, 44));
    passwordField->setPlaceholder(std::string("Password"));
    passwordField->setSecureTextEntry(true);
    passwordField->setTextContentType(std::string(kTextContentTypePassword));
    passwordField->setBackgroundColor(Color::whiteColor());
    root->addSubview(passwordField);

    // A payment card on file and the member number: the card field is masked by its placeholder, the
    // label (a digit run no rule can see) because the app marks it.
    cardField = std::make_shared<TextField>(Rect(24, 312, 342, 44));
    cardField->setPlaceholder(std::string("Card number"));
    cardField->keyboardType = KeyboardType::NumberPad;
    cardField->setBackgroundColor(Color::whiteColor());
    root->addSubview(cardField);

    memberLabel = std::make_shared<Label>(Rect(24, 368, 342, 30));
    memberLabel->setText(std::string("Member 4000123456789"));
    memberLabel->setBackgroundColor(Color::whiteColor());
    root->addSubview(memberLabel);
    tovik::Tovik::mainInstance().markViewAsSensitiveInformation(memberLabel);

    signInButton = std::make_shared<Button>(Rect(24, 412, 342, 50));
    signInButton->setTitle(std::string("Sign in"));
    signInButton->setBackgroundColor(kAccent);
    signInButton->setTitleColor(Color::whiteColor());
    // The text is read at the tap, not when the button is built. Capturing a shared pointer here
    // instead of `this` would make a cycle: controller, button, handler, controller.
    signInButton->addTarget(nullptr, "signInTapped:", kControlEventTouchUpInside, [this](Control&, Event*) {
        if (onSignIn) onSignIn(userField->text());
    });
    root->addSubview(signInButton);
}

ListViewController::ListViewController(std::vector<std::string> list) : items(std::move(list)) {
    // The runtime name differs from the C++ class name; anything matching on screen names sees
    // this one.
    setClass(appClass("ProductListViewController"));
}

void ListViewController::viewDidLoad() {
    setTitle(std::string("Products"));
    auto root = view();
    root->setBackgroundColor(Color::whiteColor());
    tableView = std::make_shared<TableView>(root->bounds());
    // The identifier must match the one dequeued for each row. The Subtitle style supplies the
    // second label that the rows fill.
    tableView->registerCell("item", [] { return std::make_shared<TableViewCell>(TableViewCellStyle::Subtitle); });
    auto self = sharedAs<ListViewController>();
    tableView->dataSource = self;
    tableView->setDelegate(self);
    root->addSubview(tableView);
}

long ListViewController::tableViewNumberOfRowsInSection(TableView&, long) { return static_cast<long>(items.size()); }

std::shared_ptr<TableViewCell> ListViewController::tableViewCellForRowAtIndexPath(TableView& table,
                                                                                  const IndexPath& indexPath) {
    auto cell = table.dequeueReusableCell("item", indexPath);
    // Both texts are set on every call because a reused cell still holds its previous row's. at()
    // throws std::out_of_range if the row is past the end of items.
    cell->textLabel()->setText(items.at(static_cast<std::size_t>(indexPath.row)));
    cell->detailTextLabel()->setText(std::string("In stock"));
    return cell;
}

void ListViewController::tableViewDidSelectRowAtIndexPath(TableView&, const IndexPath& indexPath) {
    // Passes the item's text, not its row, so equal items look the same to the receiver.
    if (onSelect) onSelect(items.at(static_cast<std::size_t>(indexPath.row)));
}

DetailViewController::DetailViewController(std::string name) : item(std::move(name)) {
    setClass(appClass("ProductDetailViewController"));
}

void DetailViewController::viewDidLoad() {
    setTitle(item);
    auto root = view();
    root->setBackgroundColor(kBackground);

    titleLabel = std::make_shared<Label>(Rect(24, 140, 342, 40));
    titleLabel->setText(item);
    titleLabel->font = Font::systemFont(24);
    root->addSubview(titleLabel);

    auto makeButton = [&](const std::string& title, double y, Color color) {
        auto button = std::make_shared<Button>(Rect(24, y, 342, 50));
        button->setTitle(title);
        button->setBackgroundColor(color);
        button->setTitleColor(Color::whiteColor());
        // The title is the caption, picks the action name and is what onAction receives: any title
        // other than "Add to cart" gets "share:". The handler copies it, as it outlives this call.
        button->addTarget(nullptr, title == "Add to cart" ? "addToCart:" : "share:", kControlEventTouchUpInside,
                          [this, title](Control&, Event*) {
                              if (onAction) onAction(title);
                          });
        root->addSubview(button);
        return button;
    };
    addButton = makeButton("Add to cart", 220, kAccent);
    shareButton = makeButton("Share", 290, Color::fromBytes(52, 199, 89));
}

}  // namespace demo
