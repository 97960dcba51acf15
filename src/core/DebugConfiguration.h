#pragma once
// The look of the debug-mode touch indicators (nothing in the library draws them).
#include <atomic>
#include <memory>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace tovik::platform {
class Image;
}

namespace tovik {

class DebugConfiguration {
public:
    bool showsLog() const { return showsLog_; }
    void setShowsLog(bool on) { showsLog_ = on; }
    bool showsTimer() const { return false; }
    bool showsTouchRadius() const { return false; }

    // Red 52/255, green 152/255, blue 219/255, alpha 0.8.
    platform::Color defaultColor() const;
    // 60 x 60 points.
    platform::Size defaultSize() const;
    // A filled circle of defaultSize in defaultColor on a transparent image at the screen's scale,
    // as a template image. Null when no image could be drawn.
    std::shared_ptr<platform::Image> touchPointsImage() const;

private:
    std::atomic<bool> showsLog_{false};
};

}  // namespace tovik
