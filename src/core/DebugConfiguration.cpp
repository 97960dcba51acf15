/*
 * Supplies the fixed colour and size of the touch indicator and draws it as a template image.
 */
#include "core/DebugConfiguration.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"

namespace tovik {

using namespace platform;

Color DebugConfiguration::defaultColor() const { return Color(52 / 255.0, 152 / 255.0, 219 / 255.0, 0.8); }

Size DebugConfiguration::defaultSize() const { return Size{60, 60}; }

std::shared_ptr<Image> DebugConfiguration::touchPointsImage() const {
    Size size = defaultSize();
    auto screen = Screen::mainScreen();
    // Without a main screen the scale falls back to 1, so the circle takes 60 x 60 pixels; at
    // scale 3 it takes 180 x 180.
    double scale = screen ? screen->scale() : 1;
    GraphicsContext::beginImageContext(size, false, scale);
    std::shared_ptr<Image> image;
    if (GraphicsContext::current()) {
        BezierPath::setFillColor(defaultColor());
        BezierPath::pathWithOvalInRect(Rect(Point{}, size)).fill();
        image = GraphicsContext::imageFromCurrentImageContext();
    }
    // Stands outside the if so that begin and end stay paired even when nothing was drawn.
    GraphicsContext::endImageContext();
    return image ? image->imageWithRenderingMode(ImageRenderingMode::AlwaysTemplate) : nullptr;
}

}  // namespace tovik
