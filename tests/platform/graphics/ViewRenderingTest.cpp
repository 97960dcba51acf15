/*
 * Draws views, paths and images into bitmap memory and checks single pixels to pin down
 * orientation, scale, clipping and alpha. The view tests build a hierarchy, push the context of a
 * Frame as the current one, draw, pop it and read the buffer directly. The image tests open an
 * image context instead, take the image before ending it, and then encode it or draw it into a
 * plain bitmap. Pushes and pops, like begin and end, must stay paired because the current context
 * is shared state.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"

using namespace tovik::platform;

namespace {

using Pixel = GraphicsContext::Pixel;
// Components are in memory order, blue first: {0, 0, 255, 255} is opaque red.
constexpr Pixel kRed{0, 0, 255, 255};
constexpr Pixel kWhite{255, 255, 255, 255};

// A context over a caller's BGRA buffer, flipped as a frame recorder flips it (scale, then
// (1, 0, 0, -1, 0, h)) so that drawing in points with a top-left origin lands upright.
struct Frame {
    Frame(double w, double h, double scale)
        : width(static_cast<std::size_t>(w * scale)), height(static_cast<std::size_t>(h * scale)),
          pixels(width * height * 4, 0) {
        // The context draws straight into this vector, so the vector must not be resized while the
        // context is in use.
        ctx = GraphicsContext::createBitmap(pixels.data(), width, height, width * 4);
        ctx->scaleCTM(scale, scale);
        // Maps y to h - y before scaling. With h = 844 and scale 2, a point at y = 40 goes to 804,
        // then to 1608 from the bottom, which is row 80 from the top.
        ctx->concatCTM(AffineTransform{1, 0, 0, -1, 0, h});
    }
    Pixel at(std::size_t x, std::size_t y) const {
        // Row 0 is the first in memory, and a row has no padding: its stride is width * 4 bytes.
        const unsigned char* p = pixels.data() + (y * width + x) * 4;
        return Pixel{p[0], p[1], p[2], p[3]};
    }
    std::size_t width, height;
    std::vector<unsigned char> pixels;
    std::shared_ptr<GraphicsContext> ctx;
};

}  // namespace

TEST(ViewRenderingTest, ARedViewAtTheTopLeftLandsAtTheTopRowsOfTheBitmap) {
    // The application object outlives a single test, so it is reset before a window is made key.
    Application::shared().resetForTesting();
    auto window = std::make_shared<Window>(Rect(0, 0, 390, 844));
    window->setBackgroundColor(Color::whiteColor());
    auto red = std::make_shared<View>(Rect(20, 40, 100, 50));
    red->setBackgroundColor(Color::redColor());
    window->addSubview(red);
    window->makeKeyAndVisible();

    for (double scale : {1.0, 2.0}) {
        Frame f(390, 844, scale);
        GraphicsContext::pushCurrent(f.ctx);
        EXPECT_TRUE(window->drawViewHierarchyInRect(Rect(0, 0, 390, 844), false));
        GraphicsContext::popCurrent();
        // Takes points and reads the pixel at that point times the scale, so the same expectations
        // hold at 1 and at 2.
        auto px = [&](double x, double y) { return f.at(static_cast<std::size_t>(x * scale), static_cast<std::size_t>(y * scale)); };
        // The red view spans x from 20 to 120 and y from 40 to 90; the probes sit one point inside
        // or outside its edges.
        EXPECT_EQ(px(21, 41), kRed) << "scale " << scale;
        EXPECT_EQ(px(119, 89), kRed);
        EXPECT_EQ(px(19, 41), kWhite);
        EXPECT_EQ(px(21, 39), kWhite);
        EXPECT_EQ(px(21, 91), kWhite);
        // Upside down, the red would span rows 754 to 804, and 784 lies within that.
        EXPECT_EQ(px(60, 844 - 60), kWhite) << "a flipped context would put the red at the bottom";
    }
}

TEST(ViewRenderingTest, AlphaHiddenAndClippingAreHonoured) {
    auto root = std::make_shared<View>(Rect(0, 0, 100, 100));
    root->setBackgroundColor(Color::whiteColor());
    auto clip = std::make_shared<View>(Rect(10, 10, 20, 20));
    clip->setClipsToBounds(true);
    // Reaches from (10, 10) to (90, 90) in the root, but the clip ends at (30, 30). That makes
    // (15, 15) blue and leaves (40, 40) white.
    auto wide = std::make_shared<View>(Rect(0, 0, 80, 80));
    wide->setBackgroundColor(Color::blueColor());
    clip->addSubview(wide);
    auto half = std::make_shared<View>(Rect(50, 50, 20, 20));
    half->setBackgroundColor(Color::blackColor());
    half->setAlpha(0.5);
    auto hidden = std::make_shared<View>(Rect(80, 80, 10, 10));
    hidden->setBackgroundColor(Color::redColor());
    hidden->setHidden(true);
    root->addSubview(clip);
    root->addSubview(half);
    root->addSubview(hidden);

    Frame f(100, 100, 1);
    GraphicsContext::pushCurrent(f.ctx);
    root->drawViewHierarchyInRect(root->bounds(), false);
    GraphicsContext::popCurrent();
    EXPECT_EQ(f.at(15, 15), (Pixel{255, 0, 0, 255})) << "blue inside the clip";
    EXPECT_EQ(f.at(40, 40), kWhite) << "clipped away";
    Pixel grey = f.at(55, 55);
    // Black at half alpha over white gives 127.5, so the tolerance absorbs the rounding.
    EXPECT_NEAR(grey.r, 128, 2);
    EXPECT_EQ(f.at(85, 85), kWhite) << "hidden views are not drawn";
}

TEST(ViewRenderingTest, PngRoundTripAndImageContexts) {
    // A size of 4 x 3 points at scale 2 gives 8 x 6 pixels.
    GraphicsContext::beginImageContext({4, 3}, false, 2);
    auto ctx = GraphicsContext::current();
    ASSERT_TRUE(ctx);
    EXPECT_EQ(ctx->width(), 8u);
    BezierPath::setFillColor(Color::redColor());
    BezierPath::pathWithRect(Rect(0, 0, 2, 1)).fill();  // top-left origin in an image context
    auto image = GraphicsContext::imageFromCurrentImageContext();
    GraphicsContext::endImageContext();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->size(), (Size{4, 3}));
    EXPECT_EQ(image->pixelAt(0, 0).r, 255);
    // The fill covers pixel columns 0 to 3 and rows 0 and 1. Row 5 is the last one, which a
    // vertically mirrored image would have filled.
    EXPECT_EQ(image->pixelAt(0, 5).a, 0);

    auto png = image->pngData();
    ASSERT_GT(png.size(), 8u);
    auto back = Image::imageWithData(png, 2);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->pixelWidth(), 8);
    EXPECT_EQ(back->pixelAt(1, 1).r, 255);
    EXPECT_EQ(back->pixelAt(7, 5).a, 0);
    EXPECT_EQ(Image::imageWithData({1, 2, 3}), nullptr);
    // The first half still begins like a valid PNG, so the decoder has to notice the missing end
    // and may not return a partial image.
    std::vector<std::uint8_t> truncated(png.begin(), png.begin() + static_cast<long>(png.size() / 2));
    EXPECT_EQ(Image::imageWithData(truncated), nullptr);
    EXPECT_EQ(GraphicsContext::createBitmap(nullptr, 0, 10), nullptr);
}

TEST(ViewRenderingTest, ContextImagesDrawUprightInBottomLeftSpace) {
    // An image whose top row is red, drawn with the platform's context image drawing into an
    // unflipped bitmap context, shows its red row at the top of the memory.
    auto image = Image::blank({2, 2}, 1, Color::whiteColor());
    GraphicsContext::beginImageContext({2, 2}, true, 1);
    BezierPath::setFillColor(Color::redColor());
    BezierPath::pathWithRect(Rect(0, 0, 2, 1)).fill();
    image = GraphicsContext::imageFromCurrentImageContext();
    GraphicsContext::endImageContext();

    std::vector<unsigned char> buf(2 * 2 * 4);
    auto ctx = GraphicsContext::createBitmap(buf.data(), 2, 2, 8);
    // No flip is applied to this context, unlike in Frame, so the upright result comes from
    // drawImage itself.
    ctx->drawImage(Rect(0, 0, 2, 2), *image);
    EXPECT_EQ(ctx->pixelAt(0, 0), kRed);
    EXPECT_EQ(ctx->pixelAt(0, 1), kWhite);
}
