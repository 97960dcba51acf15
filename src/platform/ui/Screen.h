#pragma once
// The device screen: bounds in points and the scale from points to pixels. The host app or a test
// may replace the main screen (or set none, to play a process without a display).
#include "TovikSDK/TovikExport.h"
#include <memory>
#include <mutex>

#include "platform/graphics/Geometry.h"

namespace tovik::platform {

class TOVIK_EXPORT Screen {
public:
    Screen() = default;
    Screen(Rect bounds, double scale) : bounds_(bounds), scale_(scale) {}

    // The screen in force: by default a 390 x 844 point screen at scale 3. Null only after a test set none.
    static std::shared_ptr<Screen> mainScreen();
    static void setMainScreen(std::shared_ptr<Screen> screen);
    // Puts back the default screen (390 x 844 at scale 3).
    static void resetMainScreen();

    Rect bounds() const;
    void setBounds(Rect bounds);
    double scale() const;
    void setScale(double scale);
    // Pixels per point of the native display (the same as scale() here).
    double nativeScale() const { return scale(); }

private:
    mutable std::mutex mutex_;
    Rect bounds_{0, 0, 390, 844};
    double scale_ = 3;
};

}  // namespace tovik::platform
