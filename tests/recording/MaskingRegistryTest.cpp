// The masking registry: the two exclusive sets, the automatic rules over a view tree, the
// configuration read on every use, weak holding, and the facade and layout hooks that feed it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "TovikSDK/Tovik.h"
#include "capture/RecorderBridge.h"
#include "core/SDKConfigManager.h"
#include "core/config/ConfigurationModel.h"
#include "facade/MaskingRegistryForwarder.h"
#include "platform/dispatch/RunLoop.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "recording/VideoRecorder.h"
#include "support/ConfigurationDocuments.h"

namespace tovik {
namespace {

using platform::Rect;
using platform::TextField;
using platform::View;
using ViewPtr = std::shared_ptr<View>;

// Compares the pointers, not what the views contain, so two views with the same frame and text
// still count as different.
bool holds(const std::vector<ViewPtr>& views, const ViewPtr& view) {
    return std::find(views.begin(), views.end(), view) != views.end();
}

class MaskingRegistry : public ::testing::Test {
protected:
    void SetUp() override {
        // Calls from other threads are only queued for the main loop. With the test thread adopted
        // as main, the direct calls in these tests change the sets at once and can be checked on
        // the next line.
        platform::RunLoop::main().adoptCurrentThreadAsMain();
        // Has to be read before configure() replaces it, because TearDown puts this very object
        // back.
        previous_ = SDKConfigManager::sharedInstance().currentConfiguration();
        registry().resetMaskingRegistryForTesting();
        // An empty replay section switches no class rule on, so a test that calls configure() no
        // further sees only the field rules and explicit marks.
        configure(nlohmann::json::object());
        root = std::make_shared<View>(Rect(0, 0, 390, 844));
    }
    void TearDown() override {
        registry().resetMaskingRegistryForTesting();
        SDKConfigManager::sharedInstance().setCurrentConfiguration(previous_);
    }

    static VideoRecorder& registry() { return VideoRecorder::sharedInstance(); }

    // The standard configuration with `replay` merged into its replay section.
    static void configure(const nlohmann::json& replay) {
        auto model = ConfigurationModel::initWithDictionary(
            testsupport::configurationDocumentWith({{"replayConfig", replay}}));
        // A fatal assertion returns from this helper alone, not from the calling test, and needs a
        // void function. After a failure here the earlier configuration is still the current one.
        ASSERT_TRUE(model && model->replayConfig);
        SDKConfigManager::sharedInstance().setCurrentConfiguration(model);
    }

    std::shared_ptr<TextField> field(std::optional<std::string> placeholder = std::nullopt, std::string text = "") {
        auto f = std::make_shared<TextField>(Rect(10, 10, 200, 30));
        f->setPlaceholder(std::move(placeholder));
        f->setText(std::move(text));
        root->addSubview(f);
        return f;
    }

    // Both helpers fetch the sets anew on every call. A view may be in neither set, as before its
    // first mark, so a false masked() does not imply a true unmasked().
    bool masked(const ViewPtr& v) const { return holds(registry().maskableViews(), v); }
    bool unmasked(const ViewPtr& v) const { return holds(registry().unMaskedViews(), v); }

    std::shared_ptr<ConfigurationModel> previous_;
    ViewPtr root;
};

// ---- the sets ----------------------------------------------------------------------------------------

TEST_F(MaskingRegistry, AViewIsInAtMostOneSetAndMissingViewsAreIgnored) {
    auto a = std::make_shared<View>(), b = std::make_shared<View>();
    registry().addToMaskedView(nullptr);
    registry().removeFromMaskedView(nullptr);
    // The null in the middle must be skipped without ending the loop: b, which comes after it, is
    // still added. Together with a that gives the two entries counted below.
    registry().addToMaskedViews({a, nullptr, b});
    registry().addToMaskedView(a);  // twice: still one entry
    EXPECT_EQ(registry().maskableViews().size(), 2u);
    EXPECT_TRUE(registry().unMaskedViews().empty());

    // Unmarking moves the view to the other set instead of merely dropping it, and marking moves
    // it back. That is how the two sets stay exclusive.
    registry().removeFromMaskedView(a);
    EXPECT_FALSE(masked(a));
    EXPECT_TRUE(unmasked(a)) << "unmarking makes the view explicitly unmasked";
    registry().addToMaskedView(a);
    EXPECT_TRUE(masked(a));
    EXPECT_FALSE(unmasked(a));

    // Both views are masked at this point, a having been marked again above, so the list form has
    // to move two entries at once and leave the first set empty.
    registry().removeFromMaskedViews({a, b});
    EXPECT_TRUE(registry().maskableViews().empty());
    EXPECT_EQ(registry().unMaskedViews().size(), 2u);
    registry().addToMaskedViews({a, b});
    EXPECT_EQ(registry().maskableViews().size(), 2u);
    EXPECT_TRUE(registry().unMaskedViews().empty());
}

TEST_F(MaskingRegistry, ViewsAreHeldWeaklyAndAGoneViewIsPruned) {
    auto kept = std::make_shared<View>();
    std::weak_ptr<View> gone;
    {
        // These two locals hold the only strong references, so both views die at the closing brace
        // while their registry entries are still there. Inside this block the names hide the
        // fixture's helper methods.
        auto masked = std::make_shared<View>(), unmasked = std::make_shared<View>();
        gone = masked;
        registry().addToMaskedView(masked);
        registry().removeFromMaskedView(unmasked);
        registry().addToMaskedView(kept);
    }
    EXPECT_TRUE(gone.expired()) << "the registry does not keep a view alive";
    // Comparing the whole vector also rules out a null entry standing in for the dead view.
    EXPECT_EQ(registry().maskableViews(), std::vector<ViewPtr>{kept});
    EXPECT_TRUE(registry().unMaskedViews().empty());

    // A new view at a freed view's address is not taken for the old one.
    auto first = std::make_shared<View>();
    // Kept only for comparing addresses; it is never dereferenced after the view has been
    // released.
    const View* address = first.get();
    registry().removeFromMaskedView(first);
    first.reset();
    std::vector<ViewPtr> fresh;
    // Every new view stays alive in the vector, so each round must get a different address. The
    // loop ends when the old address comes up again, or after 64 views.
    for (int i = 0; i < 64 && (fresh.empty() || fresh.back().get() != address); ++i)
        fresh.push_back(std::make_shared<View>());
    // The allocator need not hand the old address out again. When it does not, there is nothing to
    // compare and the checks are skipped.
    if (fresh.back().get() == address) {
        EXPECT_FALSE(unmasked(fresh.back()));
        // The new view must also be accepted in its own right: an old entry for the same address
        // must not make it look already registered.
        registry().removeFromMaskedView(fresh.back());
        EXPECT_TRUE(unmasked(fresh.back()));
    }
}

TEST_F(MaskingRegistry, CallsFromAnotherThreadChangeTheSetsOnTheMainThread) {
    auto view = std::make_shared<View>();
    // The main thread sits in join() here, so calls that waited for the main thread would hang the
    // test. They have to queue their work and return, which is why the set is still unchanged
    // right after the join.
    std::thread([view] {
        VideoRecorder::sharedInstance().addToMaskedView(view);
        VideoRecorder::sharedInstance().addToMaskedViews({view});
    }).join();
    EXPECT_FALSE(masked(view)) << "nothing changes before the main queue runs";
    platform::RunLoop::main().drain();
    EXPECT_TRUE(masked(view));
    std::thread([view] { VideoRecorder::sharedInstance().removeFromMaskedViews({view}); }).join();
    platform::RunLoop::main().drain();
    EXPECT_TRUE(unmasked(view));
}

TEST_F(MaskingRegistry, TheFacadeAndTheLayoutHookReachTheRegistry) {
    auto view = std::make_shared<View>();
    MaskingRegistryForwarder::setProviders({});
    RecorderBridge::resetProviders();
    Tovik::mainInstance().markViewAsSensitiveInformation(view);
    EXPECT_TRUE(holds(RecorderBridge::maskableViews(), view));
    Tovik::mainInstance().unMarkViewsAsSensitiveInformation({view});
    EXPECT_TRUE(holds(RecorderBridge::unMaskedViews(), view));
    Tovik::mainInstance().markViewsAsSensitiveInformation({view});
    EXPECT_TRUE(masked(view));
    Tovik::mainInstance().unMarkViewAsSensitiveInformation(view);
    EXPECT_TRUE(unmasked(view));

    auto secure = field();
    secure->setSecureTextEntry(true);
    RecorderBridge::addAllTextFieldsAsMaskableViews(root);
    EXPECT_TRUE(masked(secure));

    auto window = std::make_shared<platform::Window>(Rect(0, 0, 390, 844));
    window->makeKeyAndVisible();
    auto inWindow = std::make_shared<TextField>(Rect(0, 0, 100, 30));
    inWindow->setPlaceholder("Password");
    window->addSubview(inWindow);
    // A window on screen that is not the key window is scanned too.
    auto other = std::make_shared<platform::Window>(Rect(0, 0, 390, 844));
    other->setHidden(false);
    auto inOther = std::make_shared<TextField>(Rect(0, 0, 100, 30));
    inOther->setTextContentType(std::string(platform::kTextContentTypeCreditCardNumber));
    other->addSubview(inOther);
    Tovik::mainInstance().markAllTextFieldsAsSensitiveInformation();
    EXPECT_TRUE(masked(inWindow));
    EXPECT_TRUE(masked(inOther)) << "a window that is not the key window";
    other->setHidden(true);
    window->setHidden(true);
}

// ---- the field rules -----------------------------------------------------------------------------------

TEST_F(MaskingRegistry, FieldRulesRegisterSensitiveLookingTextFields) {
    struct Row {
        const char* name;
        std::optional<std::string> placeholder;
        std::string text;
        bool secure;
        std::optional<std::string> contentType;
        bool registered;
    };
    const Row rows[] = {
        {"card number", "Card Number", "", false, {}, true},
        {"expiry", "Expiry MM/YY", "", false, {}, true},
        {"user name", "Username", "", false, {}, true},
        {"e-mail", "E-mail", "", false, {}, true},
        {"comments contain mm", "Comments", "", false, {}, true},
        {"upper case", "PASSWORD", "", false, {}, true},
        {"harmless placeholder", "Your city", "", false, {}, false},
        {"secure entry", {}, "", true, {}, true},
        {"one-time code", {}, "", false, platform::kTextContentTypeOneTimeCode, true},
        {"new password", {}, "", false, platform::kTextContentTypeNewPassword, true},
        {"credit card number", {}, "", false, platform::kTextContentTypeCreditCardNumber, true},
        {"telephone content type", {}, "", false, platform::kTextContentTypeTelephoneNumber, false},
        {"9 digits", {}, "123456789", false, {}, false},
        {"10 digits", {}, "1234567890", false, {}, true},
        {"10 digits in groups of five", {}, "12345 67890", false, {}, true},
        {"a card number in groups of four", {}, "4111 1111 1111 1111", false, {}, true},
        {"a card number with dashes", {}, "4111-1111-1111-1111", false, {}, true},
        {"9 digits in groups", {}, "411 111 111", false, {}, false},
        {"a sentence with digits", {}, "call 4111 1111 11", false, {}, false},
        {"ten Arabic-Indic digits", {}, "\u0660\u0661\u0662\u0663\u0664\u0665\u0666\u0667\u0668\u0669", false, {}, true},
        {"nothing at all", {}, "", false, {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        registry().resetMaskingRegistryForTesting();
        auto f = field(r.placeholder, r.text);
        f->setSecureTextEntry(r.secure);
        f->setTextContentType(r.contentType);
        registry().addAllTextFieldsAsMaskableViews(root);
        EXPECT_EQ(masked(f), r.registered);
        f->removeFromSuperview();
    }
}

// The field rules for one field whose text has just changed (the text field hook calls this on each
// edit and each change by code): the same rules as at layout, for that field alone.
TEST_F(MaskingRegistry, TheFieldRulesForAChangedTextLookAtThatFieldAlone) {
    auto* cardFieldClass = platform::Runtime::registerClass("CardEntryField", TextField::staticClass());
    struct Row {
        const char* name;
        std::function<ViewPtr()> make;
        bool registered;
    };
    auto withText = [this](std::string text) {
        return [this, text] { return std::static_pointer_cast<View>(field(std::nullopt, text)); };
    };
    const Row rows[] = {
        {"nine digits", withText("411111111"), false},
        {"ten digits", withText("4111111111"), true},
        {"a placeholder word", [this] { return std::static_pointer_cast<View>(field("Card number", "x")); }, true},
        {"a field the app unmarked, now ten digits",
         [this] {
             auto f = field(std::nullopt, "4111111111");
             registry().removeFromMaskedView(f);
             return std::static_pointer_cast<View>(f);
         },
         true},
        {"a subclass outside the field classes",
         [this, cardFieldClass] {
             auto f = field(std::nullopt, "4111111111");
             f->setClass(cardFieldClass);
             return std::static_pointer_cast<View>(f);
         },
         false},
        {"a text view", [] { return std::static_pointer_cast<View>(std::make_shared<platform::TextView>()); }, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        registry().resetMaskingRegistryForTesting();
        auto view = r.make();
        registry().addTextFieldAsMaskableViewIfSensitive(view);
        EXPECT_EQ(masked(view), r.registered);
        view->removeFromSuperview();
    }
    registry().addTextFieldAsMaskableViewIfSensitive(nullptr);  // ignored
}

TEST_F(MaskingRegistry, DigitRunsAreAnyUnicodeDecimalDigits) {
    struct Row {
        const char* text;
        bool digits;
    };
    // Only characters of the Unicode decimal digit class count, in whatever script. One other
    // character, a sign, a space or a malformed byte, makes the whole text fail, and so does an
    // empty text. Length plays no part here: "0" passes, and the minimum of ten belongs to the
    // field rules.
    const Row rows[] = {
        {"", false},
        {"0", true},
        {"0123456789", true},
        {"12 34", false},
        {"-12", false},
        {"\uFF11\uFF12", true},          // full-width digits
        {"\u0966\u0967", true},          // Devanagari
        {"\u00B2", false},               // superscript two is a digit sign, not a decimal digit
        {"\u2163", false},               // Roman numeral four
        {"12\xFF", false},               // broken UTF-8
    };
    for (const Row& r : rows) EXPECT_EQ(VideoRecorder::isAllDigits(r.text), r.digits) << r.text;
}

// The digit rule reads digits written in groups as one run: one space or dash between two digits,
// and one after the last while the next group is typed.
TEST_F(MaskingRegistry, TheDigitRuleReadsGroupedDigitsAsOneRun) {
    struct Row {
        const char* text;
        bool run;
    };
    const Row rows[] = {
        {"4111111111", true},
        {"411111111", false},
        {"4111 1111 1111 1111", true},
        {"4111-1111-1111-1111", true},
        {"4111 1111 11", true},
        {"4111 1111 1111 ", true},          // a formatter's space before the next group
        {"4111\u00A01111\u00A011", true},  // no-break spaces
        {"4111\u20131111\u201311", true},  // en dashes
        {"4111 1111 1", false},             // 9 digits
        {"4111  1111  1111", false},        // two separators in a row
        {" 4111 1111 1111", false},         // a separator first
        {"4111 1111 1111 x", false},
        {"+351 912 345 672", false},
        {"4111/1111/1111", false},
        {"", false},
    };
    for (const Row& r : rows) EXPECT_EQ(VideoRecorder::isDigitRun(r.text), r.run) << r.text;
}

TEST_F(MaskingRegistry, TheWordListIsTheThirtyThreeLowerCaseWords) {
    const auto& words = VideoRecorder::maskedPlaceholders();
    // Fatal, because the indexes below would be out of range in a shorter list. Entries 8 and 28
    // pin the order inside the list, so a word inserted or moved before them shows up.
    ASSERT_EQ(words.size(), 33u);
    EXPECT_EQ(words.front(), "card");
    EXPECT_EQ(words[8], "mm/yyyy");
    EXPECT_EQ(words[28], "user name");
    EXPECT_EQ(words.back(), "e-mail");
}

TEST_F(MaskingRegistry, ATextViewIsNeverExaminedByTheFieldRules) {
    auto textView = std::make_shared<platform::TextView>(Rect(0, 0, 200, 100));
    textView->setText("1234567890123 password");
    root->addSubview(textView);
    registry().addAllTextFieldsAsMaskableViews(root);
    EXPECT_FALSE(masked(textView));
    // This switch puts the text view class on the list of classes masked whole. The next pass over
    // the same tree picks it up without any reset, since the configuration is read during the
    // pass.
    configure({{"hideAllUserInputFields", true}});
    registry().addAllTextFieldsAsMaskableViews(root);
    EXPECT_TRUE(masked(textView)) << "only the class rules mask a text view";
}

TEST_F(MaskingRegistry, TheRootIsNeverRegisteredOnlyItsDescendants) {
    auto secureRoot = std::make_shared<TextField>(Rect(0, 0, 300, 300));
    secureRoot->setSecureTextEntry(true);
    auto container = std::make_shared<View>(Rect(0, 0, 300, 300));
    secureRoot->addSubview(container);
    auto deep = std::make_shared<TextField>(Rect(0, 0, 100, 30));
    deep->setPlaceholder("CVV");
    container->addSubview(deep);
    registry().addAllTextFieldsAsMaskableViews(secureRoot);
    EXPECT_FALSE(masked(secureRoot));
    EXPECT_FALSE(masked(container));
    EXPECT_TRUE(masked(deep)) << "the pass walks the whole subtree";
}

TEST_F(MaskingRegistry, MarksSurvivePassesAndAnUnmarkedMatchingFieldIsMaskedAgain) {
    // "City" matches no rule, so no pass would add this field by itself; after five passes only
    // the explicit mark can account for it being masked.
    auto plain = field("City");
    registry().addToMaskedView(plain);
    for (int i = 0; i < 5; ++i) registry().addAllTextFieldsAsMaskableViews(root);
    EXPECT_TRUE(masked(plain)) << "the automatic pass never removes a view";

    auto secure = field();
    secure->setSecureTextEntry(true);
    // An explicit unmark does not outlast the next pass when the field still matches a rule: the
    // pass moves it back and clears the unmasked entry.
    registry().removeFromMaskedView(secure);
    EXPECT_TRUE(unmasked(secure));
    registry().addAllTextFieldsAsMaskableViews(root);
    EXPECT_TRUE(masked(secure));
    EXPECT_FALSE(unmasked(secure));
}

// ---- the class rules and the configuration ---------------------------------------------------------------

TEST_F(MaskingRegistry, ClassesMaskedWholeFollowTheConfigurationReadOnEveryUse) {
    auto* web = platform::WebView::staticClass();
    auto* textField = TextField::staticClass();
    auto* textView = platform::TextView::staticClass();
    auto* label = platform::Label::staticClass();
    // Once registered under this name, the class appears as the last entry of the input field
    // classes, after the text field and the text view.
    auto* native = platform::Runtime::registerClass("RCTUITextField", textField);
    struct Row {
        const char* name;
        nlohmann::json replay;
        std::vector<const platform::Class*> classes;
    };
    // The vectors are compared in order: the web view class comes before the named classes. A name
    // with no registered class adds nothing, not even a null entry.
    const Row rows[] = {
        {"nothing configured", nlohmann::json::object(), {}},
        {"web views", {{"hideWebViews", true}}, {web}},
        {"input fields with a native input present", {{"hideAllUserInputFields", true}}, {textField, textView, native}},
        {"named classes, a missing one skipped",
         {{"hideWebViews", true}, {"maskedClasses", {"UILabel", "NoSuchClassAnywhere"}}},
         {web, label}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The registry is not reset between rows, so each result can only come from the
        // configuration just set.
        configure(r.replay);
        EXPECT_EQ(registry().defaultMaskableClasses(), r.classes);
    }
    // The last row did not switch input field masking on, yet this list is complete: it does not
    // depend on the switch, which only decides whether defaultMaskableClasses() includes it.
    EXPECT_EQ(registry().textFieldMaskableClasses(), (std::vector<const platform::Class*>{textField, textView, native}));
    SDKConfigManager::sharedInstance().setCurrentConfiguration(nullptr);
    EXPECT_TRUE(registry().defaultMaskableClasses().empty()) << "no configuration: nothing masked whole";
}

TEST_F(MaskingRegistry, MaskSubclassesDecidesWhetherSubclassesOfAConfiguredClassAreMasked) {
    // Both objects below are plain View instances in C++. setClass() gives them their runtime
    // class, and that is what the class rule looks at.
    auto* base = platform::Runtime::registerClass("BalanceView", View::staticClass());
    auto* derived = platform::Runtime::registerClass("FancyBalanceView", base);
    auto exact = std::make_shared<View>(), sub = std::make_shared<View>();
    exact->setClass(base);
    sub->setClass(derived);
    root->addSubview(exact);
    root->addSubview(sub);
    for (bool subclasses : {false, true}) {
        SCOPED_TRACE(subclasses ? "maskSubclasses YES" : "maskSubclasses NO");
        registry().resetMaskingRegistryForTesting();
        // The exact class is masked with either setting; the flag only decides about classes
        // derived from it.
        configure({{"maskedClasses", {"BalanceView"}}, {"maskSubclasses", subclasses}});
        registry().addAllTextFieldsAsMaskableViews(root);
        EXPECT_TRUE(masked(exact));
        EXPECT_EQ(masked(sub), subclasses);
    }
}

TEST_F(MaskingRegistry, AnExemptControllerSkipsTheClassRulesButNotTheFieldRules) {
    auto* exemptClass = platform::Runtime::registerClass("CheckoutHelpViewController", "UIViewController");
    // Derived from the listed class but not listed itself, so the second round shows that the
    // exemption extends to subclasses of a listed controller.
    auto* exemptChild = platform::Runtime::registerClass("CheckoutHelpChildViewController", exemptClass);
    // The input field switch makes every text field match a class rule, so only the exemption can
    // keep one out. The unknown controller name must not disturb the entry beside it.
    configure({{"hideAllUserInputFields", true},
               {"unMaskedViewControllers", {"CheckoutHelpViewController", "NoSuchController"}}});
    for (auto* cls : {exemptClass, exemptChild}) {
        SCOPED_TRACE(cls->name());
        registry().resetMaskingRegistryForTesting();
        auto controller = std::make_shared<platform::ViewController>();
        controller->setClass(cls);
        auto container = std::make_shared<View>(Rect(0, 0, 390, 400));
        // The fields sit one container below the controller's view, so finding the controller
        // means walking up through more than the direct parent.
        controller->view()->addSubview(container);
        auto plain = std::make_shared<TextField>(Rect(0, 0, 100, 30));
        auto secure = std::make_shared<TextField>(Rect(0, 40, 100, 30));
        secure->setSecureTextEntry(true);
        container->addSubview(plain);
        container->addSubview(secure);
        EXPECT_TRUE(registry().shouldSkipAddClassForView(plain));
        registry().addAllTextFieldsAsMaskableViews(controller->view());
        EXPECT_FALSE(masked(plain)) << "the class rule is skipped inside an exempt controller";
        EXPECT_TRUE(masked(secure)) << "the field rules still apply there";
    }
    auto elsewhere = field();
    auto other = std::make_shared<platform::ViewController>();
    // Puts root under a controller of the ordinary class, so the negative case has a controller
    // too, just not an exempt one.
    other->view()->addSubview(root);
    EXPECT_FALSE(registry().shouldSkipAddClassForView(elsewhere));
    registry().addAllTextFieldsAsMaskableViews(root);
    EXPECT_TRUE(masked(elsewhere)) << "outside the exempt controller every field is masked whole";
    configure({{"hideAllUserInputFields", true}});
    EXPECT_FALSE(registry().shouldSkipAddClassForView(elsewhere)) << "no exempt list: nothing is exempt";
}

}  // namespace
}  // namespace tovik
