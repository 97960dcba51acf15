// Element identification: the regular-expression readers of descriptions, the visible text of each
// control class, the title of a touched view and the path of its responder chain, directly and through
// recorded taps.
#include <gtest/gtest.h>

#include "capture/CaptureTestSupport.h"
#include "capture/ElementDetails.h"
#include "capture/ViewDetailUtilities.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/SearchBar.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TouchDriver.h"

namespace tovik {
namespace {

using capturetest::CaptureFixture;
using capturetest::path;
using platform::Point;
using platform::Rect;
using platform::View;
using VDU = ViewDetailUtilities;

// A view whose description is given (to reach the shapes other platforms' descriptions take).
struct DescribedView : View {
    // In the initializer the inner name is the constructor's parameter, so the given text is moved
    // into the member that shadows it.
    explicit DescribedView(std::string text, Rect frame = Rect(0, 0, 100, 100)) : View(frame), text(std::move(text)) {}
    // Code that identifies a view through its description sees exactly this text, which lets a
    // test leave out the angle bracket or add a title part at will.
    std::string description() const override { return text; }
    std::string text;
};

TEST(ViewDetailRegex, DescriptionPartsAreReadAsWritten) {
    struct Row {
        const char* name;
        // A plain function pointer, so the three static readers can share one table and one loop.
        std::string (*read)(const std::string&);
        std::string text;
        std::string expected;
    };
    // The reader matches its pattern without regard to case but strips the prefix by exact case.
    // With "Text = 'Hello'" the quotes go and the word stays, giving "Text = Hello". An empty
    // label text and a missing text part both answer the empty string, so a caller cannot tell
    // them apart.
    const Row rows[] = {
        {"label text", &VDU::componentTextByRegex, "<UILabel: 0x1; frame = (0 0; 10 10); text = 'Hello'; opaque = NO>", "Hello"},
        {"empty label text", &VDU::componentTextByRegex, "<UILabel: 0x1; text = ''>", ""},
        {"a capital T matches, the removal is case-sensitive", &VDU::componentTextByRegex, "<X: 0x1; Text = 'Hello'>",
         "Text = Hello"},
        {"no text part", &VDU::componentTextByRegex, "<UIView: 0x1; frame = (0 0; 1 1)>", ""},
        {"title part", &VDU::componentTitleByRegex, "<UIButtonLabel: 0x1; Title = \"Pay now\"; x = 1>", "Pay now"},
        {"no title part", &VDU::componentTitleByRegex, "<UIView: 0x1>", ""},
        {"class name", &VDU::componentNameByRegex, "<UIButton: 0x7f; frame = (0 0; 1 1)>", "UIButton"},
        {"private class name keeps its underscore", &VDU::componentNameByRegex, "<_UIButtonBarButton: 0x7f>",
         "_UIButtonBarButton"},
        {"no colon", &VDU::componentNameByRegex, "plain text", ""},
    };
    for (const Row& r : rows) EXPECT_EQ(r.read(r.text), r.expected) << r.name;
}

TEST(ViewDetailRegex, FirstMatchAnswersTheEmptyTextForNoTextBadPatternsAndNoMatch) {
    // A missing text is passed as nullopt and must answer the empty string, just like a text
    // without a match.
    EXPECT_EQ(VDU::stringFromRegex(std::nullopt, "a"), "");
    EXPECT_EQ(VDU::stringFromRegex("abc", "("), "") << "a pattern that does not compile";
    EXPECT_EQ(VDU::stringFromRegex("abc", "z"), "");
    // The pattern has a group that would capture "A" alone. The expected "AbB" shows that the
    // whole match is returned, and that both the a and the b+ ignore case.
    EXPECT_EQ(VDU::stringFromRegex("xAbBy", "(a)b+"), "AbB") << "case-insensitive, the whole match";
    // Long hostile input: ICU keeps its backtracking off the stack.
    EXPECT_EQ(VDU::stringFromRegex(std::string(200000, 'a') + ":", "([_a-zA-Z0-9-]+.*?)(?=\\:)").size(), 200000u);
}

TEST(ViewDetailRegex, ResponderNamesLoseTheirUnderscoresAndNeedAnAngleBracket) {
    // The class registered below names its parent by the text "UIView", so the platform's own
    // classes are registered first.
    platform::ensureClassesRegistered();
    auto privateView = std::make_shared<View>();
    // The object keeps its C++ type but reports another runtime class. Both the leading and the
    // inner underscore disappear from the answer, unlike in componentNameByRegex, which keeps
    // them.
    privateView->setClass(platform::Runtime::registerClass("_UIPrivate_Holder", "UIView"));
    EXPECT_EQ(VDU::componentNameFromView(privateView.get()), "UIPrivateHolder");
    // The text does contain a colon, so it is the missing angle bracket that makes the answer
    // empty.
    DescribedView bare("no bracket: here");
    EXPECT_EQ(VDU::componentNameFromView(&bare), "");
    EXPECT_EQ(VDU::componentNameFromView(nullptr), "");
    // The argument may be a responder that is no view. The path test further down relies on this
    // when a chain runs up to the application.
    EXPECT_EQ(VDU::componentNameFromView(&platform::Application::shared()), "UIApplication");
}

TEST(ElementDetailsTest, EachClassAnswersThroughItsNearestMember) {
    platform::ensureClassesRegistered();
    auto titled = std::make_shared<platform::Button>(Rect(0, 0, 80, 40));
    titled->setTitle("Pay");
    auto imageOnly = std::make_shared<platform::Button>(Rect(0, 0, 80, 40));
    imageOnly->setImage(platform::Image::blank({10, 10}));
    auto segments = std::make_shared<platform::SegmentedControl>(
        std::vector<std::optional<std::string>>{"Day", "Week"});
    auto unselected = std::make_shared<platform::SegmentedControl>(std::vector<std::optional<std::string>>{"Day"});
    // Indexes start at zero, so 1 selects "Week". The other control gets no selection and must
    // fall back to its class name.
    segments->setSelectedSegmentIndex(1);
    auto on = std::make_shared<platform::Switch>();
    on->setOn(true);
    auto off = std::make_shared<platform::Switch>();
    auto field = std::make_shared<platform::TextField>();
    // The expected answer is the class name alone. A change that let typed content through, here
    // or in the text view, would fail its row.
    field->setText("card 4111 1111 1111 1111");
    auto textView = std::make_shared<platform::TextView>();
    textView->setText("secret notes");
    auto label = std::make_shared<platform::Label>();
    // The answer for this label is "UIView", neither its text nor "UILabel". The title lookup
    // tested below is what finds a label's text.
    label->setText("Hello");
    auto search = std::make_shared<platform::SearchBar>();
    auto searching = std::make_shared<platform::SearchBar>();
    searching->setText("shoes");
    auto bar = std::make_shared<platform::NavigationBar>();
    auto titledBar = std::make_shared<platform::NavigationBar>();
    // The last item of the list is the top one, so "Top" is expected and "Below" must not appear.
    titledBar->setItems({std::make_shared<platform::NavigationItem>("Below"), std::make_shared<platform::NavigationItem>("Top")});
    auto untitledController = std::make_shared<platform::ViewController>();
    auto titledController = std::make_shared<platform::ViewController>();
    titledController->setTitle("Settings");
    auto barButton = std::make_shared<platform::BarButtonItem>();
    auto doneButton = std::make_shared<platform::BarButtonItem>();
    doneButton->setTitle("Done");
    auto tabItem = std::make_shared<platform::TabBarItem>();
    auto barItem = std::make_shared<platform::BarItem>();
    auto navItem = std::make_shared<platform::NavigationItem>();
    auto menuItem = std::make_shared<platform::MenuItem>("Copy", "copy:");
    auto blankMenuItem = std::make_shared<platform::MenuItem>();

    struct Row {
        const char* name;
        // Not an owning pointer. The shared pointers declared above keep the objects alive until
        // the loop has finished.
        const platform::Object* object;
        // Optional because a null object answers nullopt, which is different from an empty text.
        std::optional<std::string> expected;
    };
    // Most rows come in pairs: an object with a title or selection answers that text, and one
    // without it answers its runtime class name. The switch differs, since it has a text for both
    // states.
    const Row rows[] = {
        {"button title", titled.get(), "Pay"},
        {"image-only button", imageOnly.get(), "UIButton"},
        {"selected segment", segments.get(), "Week"},
        {"no selected segment", unselected.get(), "UISegmentedControl"},
        {"switch on", on.get(), "On"},
        {"switch off", off.get(), "Off"},
        {"text field, whatever it holds", field.get(), "UITextField"},
        {"text view, whatever it holds", textView.get(), "UITextView"},
        {"label inherits the view's", label.get(), "UIView"},
        {"empty search bar", search.get(), "UISearchBar"},
        {"search text", searching.get(), "shoes"},
        {"bar without items", bar.get(), "UINavigationBar"},
        {"bar's top item", titledBar.get(), "Top"},
        {"controller without title", untitledController.get(), "UIViewController"},
        {"controller title", titledController.get(), "Settings"},
        {"bar button without title", barButton.get(), "UIBarButtonItem"},
        {"bar button title", doneButton.get(), "Done"},
        {"tab item without title", tabItem.get(), "UITabBarItem"},
        {"bar item without title", barItem.get(), "UIBarItem"},
        {"navigation item without title", navItem.get(), "UINavigationItem"},
        {"menu item title", menuItem.get(), "Copy"},
        {"menu item without title", blankMenuItem.get(), "UIMenuItem"},
        {"none", nullptr, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(ElementDetails::componentText(r.object), r.expected) << r.name;
}

TEST(ViewDetailTitle, TheTouchedViewsOwnTextElseTheTextUnderTheTouch) {
    platform::ensureClassesRegistered();
    auto container = std::make_shared<View>(Rect(0, 0, 300, 300));
    auto quoted = std::make_shared<platform::Label>(Rect(0, 0, 100, 40));
    // The escapes are the two UTF-8 bytes of an accented e. They come after the apostrophe, so
    // they are cut off together with the rest of the text.
    quoted->setText("Bob's Caf\xC3\xA9");
    auto doubleQuoted = std::make_shared<platform::Label>(Rect(0, 50, 100, 40));
    doubleQuoted->setText("say \"hi\"");
    auto back = std::make_shared<platform::Label>(Rect(0, 100, 100, 40));
    back->setText("Back");
    // This label covers x from 50 to 150 and the one before it 0 to 100, on the same rows. The
    // touch at (70, 120) lies in both, so the order of adding decides.
    auto front = std::make_shared<platform::Label>(Rect(50, 100, 100, 40));
    front->setText("Front");
    front->setHidden(true);  // visibility does not matter
    // The label starts at y = 200 and the touch is at y = 196, so a plain point test would miss
    // it. The box around the touch reaches it.
    auto edge = std::make_shared<platform::Label>(Rect(0, 200, 100, 40));
    edge->setText("Edge");
    auto titled = std::make_shared<DescribedView>("<UIThing: 0x1; Title = \"Checkout\">", Rect(200, 0, 100, 40));
    // The order of this list is the order of the subviews. Putting the front label before the back
    // one would change the expected answer of the overlap row.
    for (auto v : std::vector<std::shared_ptr<View>>{quoted, doubleQuoted, back, front, edge, titled}) container->addSubview(v);

    struct Row {
        const char* name;
        Point at;
        std::string expected;
    };
    const Row rows[] = {
        // The text part ends at the first single quote of the label's text.
        {"label text with a single quote", {20, 20}, "Bob"},
        {"label text with double quotes", {20, 70}, "say \"hi\""},
        {"the later of two overlapping subviews", {70, 120}, "Front"},
        {"a subview that only overlaps the 10 x 10 box", {20, 196}, "Edge"},
        {"a title part", {250, 20}, "Checkout"},
        {"empty space: the container's class name", {250, 280}, "UIView"},
    };
    // The container has no text of its own, so each row exercises the search below it. At (250,
    // 280) no subview is near and the container's class name is the last resort.
    for (const Row& r : rows) EXPECT_EQ(VDU::componentTitleForLastViewTouchedInView(container, r.at, ""), r.expected) << r.name;

    auto button = std::make_shared<platform::Button>(Rect(0, 0, 80, 40));
    button->setTitle("Pay");
    EXPECT_EQ(VDU::componentTitleForLastViewTouchedInView(button, {10, 10}, ""), "Pay") << "its own text wins";
    EXPECT_EQ(VDU::componentTitleForLastViewTouchedInView(nullptr, {10, 10}, ""), "");
}

TEST(ViewDetailPath, ChainFromTheFirstNonViewResponderWithTheButtonsActionLast) {
    platform::ensureClassesRegistered();
    auto controller = capturetest::controllerOfClass("CapturePathViewController");
    auto root = controller->view();
    // There is a colon but no angle bracket, so this ancestor yields an empty name and is left
    // out. The path below goes straight from the root's UIView to the button.
    auto holder = std::make_shared<DescribedView>("holder without a bracket: 1", Rect(0, 0, 300, 300));
    root->addSubview(holder);
    auto button = std::make_shared<platform::Button>(Rect(0, 0, 80, 40));
    auto other = std::make_shared<View>();
    // Registered first but for touch-down, so the lookup must pass over it. Of the two
    // touch-up-inside actions that follow, the earlier one, "payTapped", is the answer.
    button->addTarget(other, "neverOnTap", platform::kControlEventTouchDown);
    button->addTarget(controller, "payTapped", platform::kControlEventTouchUpInside);
    button->addTarget(controller, "alsoTapped", platform::kControlEventTouchUpInside);
    holder->addSubview(button);
    // This view hangs in a window with no view controller above it, so its chain has to continue
    // through the window to the application.
    auto loose = std::make_shared<View>();
    auto window = std::make_shared<platform::Window>(Rect(0, 0, 390, 844));
    window->addSubview(loose);

    EXPECT_EQ(VDU::actionMethodFromView(button.get()), "payTapped") << "the first target with a touch-up-inside action";
    EXPECT_EQ(VDU::actionMethodFromView(holder.get()), std::nullopt);
    auto untargeted = std::make_shared<platform::Button>(Rect(0, 0, 80, 40));
    // A null target is legal for a control: the action is then sent along the responder chain. Its
    // name must still be found, though there is no target object to ask.
    untargeted->addTarget(nullptr, "addToCart:", platform::kControlEventTouchUpInside);
    EXPECT_EQ(VDU::actionMethodFromView(untargeted.get()), "addToCart:") << "an action sent up the responder chain";
    auto unwired = std::make_shared<platform::Button>(Rect(0, 0, 80, 40));
    unwired->addTarget(nullptr, "pressed:", platform::kControlEventTouchDown);
    EXPECT_EQ(VDU::actionMethodFromView(unwired.get()), std::nullopt);
    // The second argument is used as the name of the view itself. The button's action follows it
    // as an extra last part, while the plain views below get no such part.
    EXPECT_EQ(VDU::parentPathFromView(button, "UIButton"), path({"CapturePathViewController", "UIView", "UIButton", "payTapped"}))
        << "an ancestor whose description has no bracket adds nothing";
    EXPECT_EQ(VDU::parentPathFromView(loose, "UIView"), path({"UIApplication", "UIWindow", "UIView"}))
        << "outside any controller the chain runs to the application";
    EXPECT_EQ(VDU::parentPathFromView(root, ""), path({"CapturePathViewController", ""})) << "the name stays, even empty";
    EXPECT_EQ(VDU::parentPathFromView(nullptr, ""), "");
}

// ---- through recorded taps -------------------------------------------------------------------------

TEST_F(CaptureFixture, ATapNamesASegmentedControlByTheSegmentItSelected) {
    auto screen = capturetest::controllerOfClass("CaptureSegmentsViewController");
    auto segments = std::make_shared<platform::SegmentedControl>(
        std::vector<std::optional<std::string>>{"Day", "Week", "Month"});
    // The control spans x from 20 to 320. With three equal segments of 100 points, the tap at x =
    // 170 is 150 points in, inside the second segment.
    segments->setFrame(Rect(20, 100, 300, 32));
    // Starting on "Day" makes sure that "Week" can come from the tap alone.
    segments->setSelectedSegmentIndex(0);
    screen->view()->addSubview(segments);
    show(screen);
    platform::TouchDriver().tap({170, 116});
    auto taps = recordedAs<TapEvent>(EventType::Tap);
    // An assertion that ends the test, because the lines after it index the first element.
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0]->value(), "Week") << "the platform selected the segment before the tap was recorded";
    EXPECT_EQ((*taps[0]->source())["elements"], path({"CaptureSegmentsViewController", "UIView", "UISegmentedControl"}));
}

TEST_F(CaptureFixture, ATapOnANavigationBarNamesItByItsTopItemsTitle) {
    auto inbox = capturetest::controllerOfClass("CaptureInboxViewController");
    inbox->setTitle("Inbox");
    auto nav = std::make_shared<platform::NavigationController>(inbox);
    show(nav);
    auto bar = nav->navigationBar();
    // A null destination view means window coordinates. Converting the bar's bounds keeps the tap
    // on its middle wherever the layout has placed it.
    const Rect onScreen = bar->convertRectToView(bar->bounds(), nullptr);
    platform::TouchDriver().tap({onScreen.midX(), onScreen.midY()});
    auto taps = recordedAs<TapEvent>(EventType::Tap);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ(taps[0]->value(), "Inbox");
    // The bar belongs to the navigation controller's own container view. The path therefore starts
    // at that controller and the inbox controller does not appear in it.
    EXPECT_EQ((*taps[0]->source())["elements"], path({"UINavigationController", "UILayoutContainerView", "UINavigationBar"}));
}

TEST_F(CaptureFixture, ATapOnAViewOutsideAnyControllerEndsItsPathAtTheApplication) {
    window_->makeKeyAndVisible();
    auto loose = std::make_shared<platform::Label>(Rect(0, 0, 390, 100));
    loose->setText("Banner");
    // The label sits inside a plain view that fills the window. The tap is recorded on this
    // backdrop, which is why the path below holds a single UIView.
    auto backdrop = std::make_shared<View>(Rect(0, 0, 390, 844));
    backdrop->addSubview(loose);
    window_->addSubview(backdrop);
    platform::TouchDriver().tap({30, 30});
    auto taps = recordedAs<TapEvent>(EventType::Tap);
    ASSERT_EQ(taps.size(), 1u);
    EXPECT_EQ((*taps[0]->source())["elements"], path({"UIApplication", "UIWindow", "UIView"}));
    // The text belongs to the label under the touch point, not to the touched view, so the value
    // and the last part of the path describe different views.
    EXPECT_EQ(taps[0]->value(), "Banner");
}

}  // namespace
}  // namespace tovik
