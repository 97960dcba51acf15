// Taps handed to the define-event builder become "define-event" messages at the stand-in portal
// once the device is paired: the keys, the payload, the path's components and a PNG of the element
// as rendered, its sensitive views painted over as in the video; keyboard views and taps before
// registration or pairing send nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "EventMarker/Connection/EventMarkerEventHandler.h"
#include "EventMarkerTestSupport.h"
#include "core/events/PressEvent.h"
#include "core/events/TapEvent.h"
#include "platform/graphics/Image.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TextField.h"
#include "recording/VideoRecorder.h"

namespace tovik::eventmarkertest {
namespace {

using nlohmann::json;
using platform::Rect;

// Each test drives the whole chain: hand() gives an event and its view to the event handler, the
// paired client sends the message, and waitForDefineEvent() picks up the frame the portal
// received. pair() has to run before a message can arrive. The portal's frame count grows through
// a test, so an expected count is the total so far, not the number since the last tap. This path
// joins its parts with vertical tabs, and the message must carry it both whole and split into
// three components.
const std::string kPath = std::string("ViewController") + "\v" + "UIView" + "\v" + "UIButton";

class DefineEventTest : public PortalFixture {
protected:
    // The base set-up runs first because root_ is used straight after it. The views get different
    // sizes and plain colours, so a picture's size and centre pixel show which element was
    // rendered.
    void SetUp() override {
        PortalFixture::SetUp();
        root_->view()->setBackgroundColor(platform::Color::whiteColor());
        button_ = std::make_shared<platform::Button>(Rect(20, 100, 100, 40));
        button_->setBackgroundColor(platform::Color::redColor());
        // This action name is where the tests' "submitTapped:" comes from. The label gets no
        // target, so its messages fall back to the class name.
        button_->addTarget(root_, "submitTapped:", platform::kControlEventTouchUpInside);
        root_->view()->addSubview(button_);
        label_ = std::make_shared<platform::Label>(Rect(20, 200, 120, 30));
        label_->setText("Hello");
        label_->setBackgroundColor(platform::Color::blueColor());
        root_->view()->addSubview(label_);
    }

    // A failed assertion in here leaves only this helper, and the calling test carries on.
    void pair() {
        auto confirmation = startUntilConfirmation();
        ASSERT_TRUE(confirmation);
        confirmation->tapActionWithTitle("Accept");
        // Both ends must agree: the client counts itself as paired and the portal has received the
        // acceptance.
        ASSERT_TRUE(waitFor([&] { return manager().paired() && framesOfType("accept-connection") == 1; }));
        dismissAlerts();
    }

    // The point (50, 120) lies inside the button, which spans x 20 to 120 and y 100 to 140, but
    // above the label, which begins at y 200. The label tests can still use it because hand()
    // names the view explicitly.
    static std::shared_ptr<TapEvent> tap(const std::string& path, std::optional<std::string> value) {
        return std::make_shared<TapEvent>(50, 120, path, std::move(value));
    }
    static void hand(const std::shared_ptr<TapEvent>& event, const std::shared_ptr<platform::View>& view) {
        EventMarkerEventHandler::sharedInstance().sendEventMarkerEvent(event, view);
    }
    // Waits until the total is exactly `count`, then returns the newest frame. If the wait runs
    // out, the result is an older frame or an empty one, so callers check `message` before they
    // dereference it.
    devserver::PortalFrame waitForDefineEvent(std::size_t count) {
        EXPECT_TRUE(waitFor([&] { return framesOfType("define-event") == count; }));
        auto frames = portal().framesOfType("define-event");
        return frames.empty() ? devserver::PortalFrame{} : frames.back();
    }

    std::shared_ptr<platform::Button> button_;
    std::shared_ptr<platform::Label> label_;
};

TEST_F(DefineEventTest, TapOnAButtonBecomesOneMessageWithThePictureOfTheElement) {
    pair();
    hand(tap(kPath, "Submit"), button_);
    const auto frame = waitForDefineEvent(1);
    ASSERT_TRUE(frame.message);
    const json& m = *frame.message;
    EXPECT_EQ(m["eventSource"], json({{"elements", kPath}}));
    EXPECT_EQ(m["eventValue"], "submitTapped:");
    EXPECT_EQ(m["title"], "Tap on submitTapped:");
    EXPECT_EQ(m["actionMethod"], "submitTapped:");
    EXPECT_EQ(m["targetViewClass"], "UIButton");
    EXPECT_EQ(m["sourceViewController"], "UIViewController");
    EXPECT_EQ(m["components"], json({"ViewController", "UIView", "UIButton"}));
    EXPECT_EQ(m["sender"], json({{"siteId", kSiteId}, {"deviceName", "Test Phone"}, {"deviceIP", "192.168.1.20"}, {"port", "12344"}}));
    ASSERT_FALSE(portal().issuedConfirmationCodes().empty());
    EXPECT_EQ(m["confirmationCode"], portal().issuedConfirmationCodes().back()) << "the code the device accepted";
    const json payload = {{"library", "iOS"},           {"name", "Tap on submitTapped:"},
                          {"content", "Submit"},        {"category", "iOS_UIELEMENT"},
                          {"currentContextPath", "UIViewController"},
                          {"definitionType", "SINGLE"}, {"eventType", "CLICK"},
                          {"projectId", "app-7"},       {"scope", "GLOBAL"},
                          {"snapshotProperties", json::array()},
                          {"startingPoint", "Submit"},  {"serialized", ""},
                          {"eventContent", "Submit"},   {"pathCondition", ""}};
    EXPECT_EQ(m["eventPayload"], payload);

    // The picture: Base64 in CR LF separated lines of 64, a PNG of the element's size in points
    // (the screen's scale is 3), showing the element as rendered.
    const std::string image = m["image"];
    EXPECT_EQ(image.find('\n'), 65u);
    EXPECT_EQ(image.substr(64, 2), "\r\n");
    EXPECT_EQ(frame.pictureWidth, 100u);
    EXPECT_EQ(frame.pictureHeight, 40u);
    auto picture = platform::Image::imageWithData(frame.picture);
    ASSERT_TRUE(picture);
    const auto centre = picture->pixelAt(50, 20);
    EXPECT_GT(centre.r, 200);
    EXPECT_LT(centre.g, 50);
    EXPECT_LT(centre.b, 50);
}

TEST_F(DefineEventTest, TapOnALabelOrASensitiveElement) {
    pair();
    struct Case {
        const char* name;
        std::optional<std::string> value;
        std::string content;
    };
    // The value goes unchanged into the three text fields of the payload. Without a value, as in
    // the last case, they hold the class name instead.
    const Case cases[] = {
        {"titled_label", "Hello", "Hello"},
        {"sensitive_label", "Sensitive Information", "Sensitive Information"},
        {"untitled_label", std::nullopt, "UILabel"},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hand(tap("ViewController\vUILabel", c.value), label_);
        // The count rises before each wait because frames from earlier cases stay recorded: the
        // third case waits for a total of 3.
        const auto frame = waitForDefineEvent(++count);
        ASSERT_TRUE(frame.message);
        const json& m = *frame.message;
        EXPECT_EQ(m["eventValue"], "UILabel");
        EXPECT_EQ(m["title"], "Tap on UILabel");
        EXPECT_FALSE(m.contains("actionMethod"));
        EXPECT_EQ(m["components"], json({"ViewController", "UILabel"}));
        for (const char* key : {"content", "startingPoint", "eventContent"}) EXPECT_EQ(m["eventPayload"][key], c.content) << key;
        // The picture shows the element as rendered, also when its texts are withheld.
        EXPECT_EQ(frame.pictureWidth, 120u);
        EXPECT_EQ(frame.pictureHeight, 30u);
    }
}

TEST_F(DefineEventTest, ThePictureOfASensitiveElementIsPaintedOverAsInTheVideo) {
    pair();
    // Sensitive content in a hue found nowhere else on screen.
    const auto secretHue = platform::Color::fromBytes(0, 210, 90);
    auto sensitiveField = [&](Rect frame) {
        auto field = std::make_shared<platform::TextField>(frame);
        field->setBackgroundColor(secretHue);
        field->setText("4111 1111 1111 1111");
        return field;
    };
    std::vector<std::shared_ptr<platform::View>> marked;
    auto mark = [&](const std::shared_ptr<platform::View>& v) {
        VideoRecorder::sharedInstance().addToMaskedView(v);
        marked.push_back(v);
    };
    std::shared_ptr<platform::Window> panel;
    struct Case {
        const char* name;
        std::function<std::shared_ptr<platform::View>()> arrange;  // answers the tapped view
    };
    const Case cases[] = {
        {"a masked field",
         [&] {
             auto field = sensitiveField(Rect(20, 300, 300, 44));
             root_->view()->addSubview(field);
             mark(field);
             return std::shared_ptr<platform::View>(field);
         }},
        {"a button inside a masked card",
         [&] {
             auto card = std::make_shared<platform::View>(Rect(0, 400, 390, 120));
             card->setBackgroundColor(secretHue);
             root_->view()->addSubview(card);
             auto inside = std::make_shared<platform::Button>(Rect(20, 20, 200, 60));
             inside->setBackgroundColor(secretHue);
             inside->setTitle("Balance EUR 12,345.67");
             card->addSubview(inside);
             mark(card);
             return std::shared_ptr<platform::View>(inside);
         }},
        {"a masked field in a floating window",
         [&] {
             panel = std::make_shared<platform::Window>(Rect(0, 600, 390, 200));
             panel->setWindowLevel(1);
             panel->setHidden(false);
             auto field = sensitiveField(Rect(20, 40, 300, 50));
             panel->addSubview(field);
             mark(field);
             return std::shared_ptr<platform::View>(field);
         }},
    };
    std::size_t count = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto view = c.arrange();
        hand(tap("ViewController\vUITextField", "Sensitive Information"), view);
        const auto frame = waitForDefineEvent(++count);
        ASSERT_TRUE(frame.message);
        auto picture = platform::Image::imageWithData(frame.picture);
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->pixelWidth(), static_cast<int>(view->frame().size.width));
        EXPECT_EQ(picture->pixelHeight(), static_cast<int>(view->frame().size.height));
        int notMask = 0;
        for (int y = 0; y < picture->pixelHeight(); ++y)
            for (int x = 0; x < picture->pixelWidth(); ++x) {
                const auto p = picture->pixelAt(x, y);
                if (std::abs(p.r - 41) > 1 || std::abs(p.g - 46) > 1 || std::abs(p.b - 61) > 1) ++notMask;
            }
        EXPECT_EQ(notMask, 0) << "every pixel of the picture is the mask colour";
    }
    if (panel) panel->setHidden(true);
    for (auto& v : marked) VideoRecorder::sharedInstance().removeFromMaskedView(v);

    // A view taken off screen since the tap cannot be masked: a sensitive one gives no picture.
    auto loose = sensitiveField(Rect(0, 0, 100, 40));
    VideoRecorder::sharedInstance().addToMaskedView(loose);
    EXPECT_EQ(EventMarkerEventHandler::sharedInstance().imageWithView(loose), nullptr);
    VideoRecorder::sharedInstance().removeFromMaskedView(loose);
    EXPECT_NE(EventMarkerEventHandler::sharedInstance().imageWithView(loose), nullptr) << "an unmasked one is drawn";
}

// The press gets the same path, value and view as the button tap, so every difference comes from
// the kind of gesture. The title names the class although the button has an action, and eventValue
// is present but empty rather than left out.
TEST_F(DefineEventTest, OtherGesturesAreNamedByTheViewWithAnEmptySourceAndValue) {
    pair();
    hand(std::make_shared<PressEvent>(50, 120, kPath, "Submit"), button_);
    const auto frame = waitForDefineEvent(1);
    ASSERT_TRUE(frame.message);
    const json& m = *frame.message;
    EXPECT_EQ(m["title"], "Press on UIButton");
    EXPECT_EQ(m["eventValue"], "");
    EXPECT_EQ(m["eventSource"], json::object());
    EXPECT_FALSE(m.contains("components"));
    EXPECT_EQ(m["eventPayload"]["content"], "UIButton") << "the target view class, not the press's title";
}

TEST_F(DefineEventTest, KeyboardViewsAndTapsBeforePairingSendNothing) {
    // Not registered: nothing is even built.
    hand(tap(kPath, "Submit"), button_);
    settle(0.2);

    auto confirmation = startUntilConfirmation();
    ASSERT_TRUE(confirmation);
    // Registered but not paired: built and dropped by the pairing client.
    hand(tap(kPath, "Submit"), button_);
    settle(0.3);
    // This zero covers both earlier taps. The settling time before it gives a wrongly sent message
    // the chance to show up.
    EXPECT_EQ(framesOfType("define-event"), 0u);
    confirmation->tapActionWithTitle("Accept");
    ASSERT_TRUE(waitFor([&] { return manager().paired(); }));
    dismissAlerts();

    for (const char* name : {"UIKeyboardDockItemButton", "UIKeyboardLayoutStar", "UIKeyboardEmojiCollectionInputView",
                             "UIKeyboardEmojiCollectionViewCell", "UIMorphingLabel", "UIKeyboardEmojiCategoryBar_iPhone",
                             "UIKeyboardEmojiCollectionView"}) {
        SCOPED_TRACE(name);
        auto keyboard = std::make_shared<platform::View>(Rect(0, 600, 390, 200));
        // Only the outer view gets the keyboard class. The inner one stays a plain view, so its
        // superview is the only thing that can mark it as part of a keyboard.
        keyboard->setClass(platform::Runtime::registerClass(name, "UIView"));
        auto key = std::make_shared<platform::View>(Rect(10, 10, 30, 40));
        keyboard->addSubview(key);
        root_->view()->addSubview(keyboard);
        hand(tap("UIKeyboard", std::nullopt), keyboard);
        hand(tap("UIKeyboard", std::nullopt), key);  // a view whose superview is a keyboard class
        keyboard->removeFromSuperview();
    }
    // A real tap afterwards is the only message.
    hand(tap(kPath, "Submit"), button_);
    // If a single keyboard tap had been sent, or an earlier tap had been kept and delivered after
    // pairing, the total after settling would be 2 or more.
    waitForDefineEvent(1);
    settle(0.3);
    EXPECT_EQ(framesOfType("define-event"), 1u);
}

TEST_F(DefineEventTest, TapWithoutAViewOrConfigurationLeavesOutWhatItLacks) {
    pair();
    // The configuration goes away only after pairing, since start() waits for one before it
    // connects.
    SDKConfigManager::sharedInstance().setCurrentConfiguration(nullptr);
    hand(tap("", std::nullopt), nullptr);
    const auto frame = waitForDefineEvent(1);
    ASSERT_TRUE(frame.message);
    const json& m = *frame.message;
    EXPECT_FALSE(m.contains("targetViewClass"));
    EXPECT_FALSE(m.contains("eventValue"));
    EXPECT_FALSE(m["eventPayload"].contains("projectId")) << "no configuration held";
    EXPECT_FALSE(m["eventPayload"].contains("content"));
    // The placeholder label ("No Image Detected", 220 x 50) stands in for the picture.
    EXPECT_EQ(frame.pictureWidth, 220u);
    EXPECT_EQ(frame.pictureHeight, 50u);
}

// These calls go straight to the handler, so no pairing is needed.
TEST_F(DefineEventTest, PictureCropAndLines) {
    auto& handler = EventMarkerEventHandler::sharedInstance();
    EXPECT_EQ(handler.imageWithView(nullptr), nullptr);
    auto empty = std::make_shared<platform::View>(Rect(0, 0, 0, 10));
    root_->view()->addSubview(empty);
    EXPECT_EQ(handler.imageWithView(empty), nullptr) << "a view of zero width has no picture";
    auto picture = handler.imageWithView(button_);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->pixelWidth(), 100);
    EXPECT_EQ(picture->pixelHeight(), 40);
    const auto text = handler.encodeToBase64String(picture);
    ASSERT_TRUE(text);
    // Walks the text line by line. With 148 Base64 characters the lines would start at 0, 66 and
    // 132 and hold 64, 64 and 20 characters. Only a line followed by a break must be full; the
    // last may be shorter.
    std::size_t at = 0, lines = 0;
    while (at < text->size()) {
        auto end = text->find("\r\n", at);
        const auto length = (end == std::string::npos ? text->size() : end) - at;
        if (end != std::string::npos) EXPECT_EQ(length, 64u);
        ++lines;
        at = end == std::string::npos ? text->size() : end + 2;
    }
    // More than one line means that at least one break was found, so the length check above really
    // ran.
    EXPECT_GT(lines, 1u);
}

}  // namespace
}  // namespace tovik::eventmarkertest
