#pragma once
// Screen-like pictures for video checks and benchmarks, drawn with the platform's own drawing: a
// status bar, a navigation bar with its title, a list of cells with two lines of text each that
// scrolls a few points every frame, and a button. Encoders treat such pictures very differently
// from noise (flat areas, sharp one-pixel edges), so rate and quality are judged on these.
#include <cstdint>
#include <string>

#include "platform/graphics/GraphicsContext.h"
#include "platform/media/PixelBuffer.h"

namespace tovik::testing {

// `scrollPerFrame` points of scrolling a frame: a few for reading, tens for a fling.
inline void drawScreen(platform::PixelBuffer& buffer, int frameIndex, double scrollPerFrame = 4) {
    using namespace platform;
    buffer.lockBaseAddress();
    auto ctx = GraphicsContext::createBitmap(buffer.baseAddress(), buffer.width(), buffer.height(), buffer.bytesPerRow());
    if (!ctx) {
        buffer.unlockBaseAddress();
        return;
    }
    const double W = static_cast<double>(buffer.width()), H = static_cast<double>(buffer.height());
    // Top-left origin, as a view draws.
    ctx->concatCTM(AffineTransform{1, 0, 0, -1, 0, H});
    ctx->setFillColor(Color(0.95, 0.95, 0.97));
    ctx->fillRect(Rect(0, 0, W, H));

    const double scroll = frameIndex * scrollPerFrame;
    const double rowHeight = 64;
    ctx->saveGState();
    ctx->clipToRect(Rect(0, 96, W, H - 96 - 90));
    for (int row = 0; row < 10 + int(scroll / rowHeight); ++row) {
        const double y = 96 + row * rowHeight - scroll;
        ctx->setFillColor(Color::whiteColor());
        ctx->fillRect(Rect(0, y, W, rowHeight - 1));
        ctx->setFillColor(Color(0.8, 0.8, 0.82));
        ctx->fillRect(Rect(16, y + rowHeight - 1, W - 16, 1));
        ctx->setFillColor(Color(0.2 + 0.05 * (row % 4), 0.5, 0.9 - 0.1 * (row % 3)));
        ctx->addEllipseInRect(Rect(16, y + 12, 40, 40));
        ctx->fillPath();
        ctx->drawText("Conversation " + std::to_string(row + 1), Point{68, y + 10}, Font::boldSystemFont(16),
                      Color::blackColor());
        ctx->drawText("Last message at 10:" + std::to_string(10 + row) + ", tap to open", Point{68, y + 34},
                      Font::systemFont(13), Color(0.45, 0.45, 0.48));
    }
    ctx->restoreGState();

    ctx->setFillColor(Color(0.98, 0.98, 0.98));
    ctx->fillRect(Rect(0, 0, W, 96));
    ctx->drawText("9:41", Point{20, 12}, Font::boldSystemFont(14), Color::blackColor());
    ctx->setFillColor(Color::blackColor());
    ctx->fillRect(Rect(W - 44, 16, 24, 11));
    ctx->drawText("Messages", Point{W / 2 - 40, 54}, Font::boldSystemFont(18), Color::blackColor());
    ctx->setFillColor(Color(0.78, 0.78, 0.8));
    ctx->fillRect(Rect(0, 95, W, 1));

    ctx->setFillColor(Color(0.0, 0.48, 1.0));
    ctx->fillRect(Rect(24, H - 74, W - 48, 50));
    ctx->drawText("New message", Point{W / 2 - 48, H - 60}, Font::boldSystemFont(17), Color::whiteColor());
    ctx.reset();
    buffer.unlockBaseAddress();
}

}  // namespace tovik::testing
