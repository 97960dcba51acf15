// Alerts show their whole title and message: the text wraps at words within the alert, the alert
// grows to fit it, and past the screen's height its content scrolls. The pairing code at the end of
// the event marker's message is found, glyph for glyph, inside the alert on narrow and wide screens.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/AlertAction.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/Application.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

using namespace tovik::platform;

namespace {

constexpr const char* kPairingTitle = "Accept Connection?";
// The trailing space makes whatever code is appended a word of its own, so wrapping can move the
// code to a new line but has no reason to tie it to the colon.
const std::string kPairingMessage = "Please accept the connection only if the code in your browser matches this code: ";

// Holds a copy of a context's pixels, so two renderings can be compared after their contexts have
// ended.
struct Picture {
    std::size_t width = 0, height = 0;
    std::vector<GraphicsContext::Pixel> pixels;
    // Pixels are stored row by row: in a picture 640 wide, x = 5, y = 2 is entry 1285. Nothing
    // checks the range, so callers keep x and y within width and height.
    const GraphicsContext::Pixel& at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
    // A pixel counts as ink only when all three channels are below 128, which leaves out the paler
    // pixels at the edges of letters.
    static bool dark(const GraphicsContext::Pixel& p) { return p.r < 128 && p.g < 128 && p.b < 128; }
};

Picture render(View& view, Size size, double scale) {
    GraphicsContext::beginImageContext(size, true, scale);
    // The context becomes current when it begins and is read through current(), so drawing and
    // copying both have to happen before endImageContext.
    view.drawViewHierarchyInRect(Rect(Point{}, size), false);
    auto ctx = GraphicsContext::current();
    Picture p{ctx->width(), ctx->height(), {}};
    // Rows form the outer loop because at() expects that order in the vector.
    for (std::size_t y = 0; y < p.height; ++y)
        for (std::size_t x = 0; x < p.width; ++x) p.pixels.push_back(ctx->pixelAt(x, y));
    GraphicsContext::endImageContext();
    return p;
}

// Searches depth first and tests a view before its subviews, so the outermost match on the first
// matching branch wins. The root must not be null; null comes back when nothing matches.
std::shared_ptr<View> findView(const std::shared_ptr<View>& root, const std::function<bool(View&)>& match) {
    if (match(*root)) return root;
    for (const auto& sub : root->subviews())
        if (auto found = findView(sub, match)) return found;
    return nullptr;
}

class AlertLayoutTest : public ::testing::Test {
protected:
    // The main screen and the shared application outlive a test, so both are put back for the
    // tests that follow.
    void TearDown() override {
        Screen::resetMainScreen();
        Application::shared().resetForTesting();
    }
    // May be called several times in one test. The screen is installed before the window is made,
    // because this window is given no frame of its own.
    void useScreen(double width, double height, double scale) {
        Application::shared().resetForTesting();
        Screen::setMainScreen(std::make_shared<Screen>(Rect(0, 0, width, height), scale));
        window = std::make_shared<Window>();
        window->setBackgroundColor(Color::whiteColor());
        root = std::make_shared<ViewController>();
        window->setRootViewController(root);
        window->makeKeyAndVisible();
    }
    std::shared_ptr<AlertController> present(const std::string& title, const std::string& message) {
        auto alert = AlertController::alertControllerWithTitle(title, message, AlertControllerStyle::Alert);
        alert->addAction(AlertAction::actionWithTitle("Accept", AlertActionStyle::Default, nullptr));
        alert->addAction(AlertAction::actionWithTitle("Reject", AlertActionStyle::Destructive, nullptr));
        root->presentViewController(alert, false);
        // Presented without animation and laid out at once, so callers can read frames as soon as
        // this returns.
        window->layoutIfNeeded();
        return alert;
    }
    // The alert's box in window points.
    Rect boxOf(const std::shared_ptr<AlertController>& alert) {
        auto box = findView(alert->view(), [](View& v) { return v.className() == "_UIAlertControllerView"; });
        EXPECT_TRUE(box);
        // A missing box is recorded as a failure and answered with an empty Rect, so the test goes
        // on without dereferencing null.
        return box ? box->convertRectToView(box->bounds(), nullptr) : Rect();
    }
    std::shared_ptr<Label> labelWithText(const std::shared_ptr<AlertController>& alert, const std::string& text) {
        // The whole text has to be equal, and a view that is no label never matches. The cast
        // keeps a null result null, which callers assert on.
        return std::dynamic_pointer_cast<Label>(findView(alert->view(), [&](View& v) {
            auto* l = dynamic_cast<Label*>(&v);
            return l && l->text() == text;
        }));
    }
    std::shared_ptr<Window> window;
    std::shared_ptr<ViewController> root;
};

}  // namespace

TEST_F(AlertLayoutTest, ThePairingCodeIsDrawnWholeInsideTheAlertOnNarrowAndWideScreens) {
    const struct {
        double width, height, scale;
    } screens[] = {{320, 568, 2}, {320, 568, 1}, {390, 844, 3}};
    for (const auto& s : screens) {
        const std::string what = std::to_string(static_cast<int>(s.width)) + " wide at " + std::to_string(static_cast<int>(s.scale)) + "x";
        useScreen(s.width, s.height, s.scale);
        // The same alert with another code of the same width (the digits are equally wide): the
        // pixels that differ are the code's.
        auto pictureWith = [&](const std::string& code, Rect* box) {
            // Each picture presents its own alert and dismisses it after drawing, so the two codes
            // are never on screen together and both pictures have the same size.
            auto alert = present(kPairingTitle, kPairingMessage + code);
            if (box) *box = boxOf(alert);
            auto picture = render(*window, window->bounds().size, s.scale);
            alert->dismissViewControllerAnimated(false);
            return picture;
        };
        Rect box;
        const Picture shown = pictureWith("482913", &box);
        const Picture other = pictureWith("000000", nullptr);
        // -1 stands for no differing pixel yet. The bounds are inclusive pixel positions.
        long left = -1, top = -1, right = -1, bottom = -1;
        for (std::size_t y = 0; y < shown.height; ++y)
            for (std::size_t x = 0; x < shown.width; ++x) {
                if (shown.at(x, y) == other.at(x, y)) continue;
                const long px = static_cast<long>(x), py = static_cast<long>(y);
                if (left < 0 || px < left) left = px;
                if (top < 0 || py < top) top = py;
                right = std::max(right, px);
                bottom = std::max(bottom, py);
            }
        ASSERT_GE(left, 0) << what << ": the code is not on screen";
        // The box is in points and the ink in pixels, so its edges are scaled first. The cast
        // drops the fraction: an edge at 25.3 points and 2x gives 50.6, and ink from pixel 50 on
        // passes.
        EXPECT_GE(left, static_cast<long>(box.minX() * s.scale)) << what;
        EXPECT_GE(top, static_cast<long>(box.minY() * s.scale)) << what;
        EXPECT_LE(right, static_cast<long>(box.maxX() * s.scale)) << what;
        EXPECT_LE(bottom, static_cast<long>(box.maxY() * s.scale)) << what;

        // The code's ink in the alert equals the ink of the code drawn alone: no digit is cut.
        long inAlert = 0;
        // A pixel dark under both codes is missing from the difference, so the bounds may fall
        // slightly short of the ink. Two extra pixels on each side make up for that, clamped to
        // the picture.
        for (long y = std::max(0L, top - 2); y <= std::min<long>(bottom + 2, static_cast<long>(shown.height) - 1); ++y)
            for (long x = std::max(0L, left - 2); x <= std::min<long>(right + 2, static_cast<long>(shown.width) - 1); ++x)
                inAlert += Picture::dark(shown.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)));
        auto alone = std::make_shared<Label>(Rect(10, 10, 200, 30));
        // The ink counts are comparable only if this size equals the one the alert uses for its
        // message.
        alone->font = Font::systemFont(13);
        alone->setText(std::string("482913"));
        auto plain = std::make_shared<View>(Rect(0, 0, 220, 50));
        plain->setBackgroundColor(Color::whiteColor());
        plain->addSubview(alone);
        const Picture code = render(*plain, {220, 50}, s.scale);
        long inCode = 0;
        for (const auto& p : code.pixels) inCode += Picture::dark(p);
        ASSERT_GT(inCode, 0);
        // The tolerance is a tenth: for 400 dark pixels alone, 360 to 440 pass, while a lost digit
        // out of six would take away about a sixth.
        EXPECT_NEAR(static_cast<double>(inAlert), static_cast<double>(inCode), 0.1 * static_cast<double>(inCode)) << what;

        // The title and the message are whole: their lines hold every word, inside the box.
        auto alert = present(kPairingTitle, kPairingMessage + "482913");
        box = boxOf(alert);
        for (const std::string text : {std::string(kPairingTitle), kPairingMessage + "482913"}) {
            auto label = labelWithText(alert, text);
            ASSERT_TRUE(label) << what;
            const Rect frame = label->convertRectToView(label->bounds(), nullptr);
            EXPECT_TRUE(box.containsRect(frame)) << what << ": " << text;
            std::string joined;
            // Lines are joined with one space, so a word broken in the middle would gain a space
            // and no longer equal the text.
            for (const auto& line : label->linesForWidth(frame.size.width)) joined += (joined.empty() ? "" : " ") + line;
            EXPECT_EQ(joined, text) << what;
            // Complete lines are not enough: a frame lower than they need would still hide the
            // last of them.
            EXPECT_GE(frame.size.height, label->heightForWidth(frame.size.width)) << what;
        }
        alert->dismissViewControllerAnimated(false);
    }
}

TEST_F(AlertLayoutTest, AnAlertTallerThanTheScreenScrollsItsContent) {
    useScreen(320, 568, 2);
    std::string message;
    // Sixty sentences of 36 characters give 2160 characters, far more than a 320 by 568 screen can
    // show.
    for (int i = 0; i < 60; ++i) message += "Every word of this message is kept. ";
    auto alert = present("A long message", message);
    const Rect box = boxOf(alert);
    EXPECT_GE(box.minY(), window->safeAreaInsets().top) << "the alert stays on the screen";
    EXPECT_LE(box.maxY(), 568 - window->safeAreaInsets().bottom);
    auto scroll = std::dynamic_pointer_cast<ScrollView>(
        findView(alert->view(), [](View& v) { return dynamic_cast<ScrollView*>(&v) != nullptr; }));
    ASSERT_TRUE(scroll);
    // The content is taller than the box, so the alert has stopped growing and the rest is reached
    // by scrolling.
    EXPECT_GT(scroll->contentSize().height, box.size.height);
    EXPECT_TRUE(scroll->isScrollEnabled());
    // The actions lie below the message, reached by scrolling to the end.
    auto label = labelWithText(alert, message);
    ASSERT_TRUE(label);
    // The label keeps its full wrapped height inside the scroll view; the message is not shortened
    // to fit.
    EXPECT_EQ(label->frame().size.height, label->heightForWidth(label->frame().size.width));
    // The box measured earlier still serves, since scrolling moves the content and not the alert.
    // Layout runs before the action's position is read.
    scroll->setContentOffset(scroll->maximumContentOffset());
    window->layoutIfNeeded();
    auto reject = findView(alert->view(), [](View& v) {
        auto* l = dynamic_cast<Label*>(&v);
        // Comparing with an optional means that a label without text is simply no match.
        return l && l->text() == std::optional<std::string>("Reject");
    });
    ASSERT_TRUE(reject);
    const Rect shown = reject->convertRectToView(reject->bounds(), nullptr);
    EXPECT_TRUE(box.containsRect(shown)) << "the last action is in view at the end of the scroll";
    EXPECT_TRUE(alert->tapActionWithTitle("Reject"));
}
