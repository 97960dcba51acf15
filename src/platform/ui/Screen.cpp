#include "platform/ui/Screen.h"

namespace tovik::platform {

namespace {
std::mutex& screenMutex() {
    static std::mutex m;
    return m;
}
std::shared_ptr<Screen>& screenSlot() {
    static std::shared_ptr<Screen> screen = std::make_shared<Screen>();
    return screen;
}
}  // namespace

std::shared_ptr<Screen> Screen::mainScreen() {
    std::lock_guard lock(screenMutex());
    return screenSlot();
}

void Screen::setMainScreen(std::shared_ptr<Screen> screen) {
    std::lock_guard lock(screenMutex());
    screenSlot() = std::move(screen);
}

void Screen::resetMainScreen() { setMainScreen(std::make_shared<Screen>()); }

Rect Screen::bounds() const {
    std::lock_guard lock(mutex_);
    return bounds_;
}

void Screen::setBounds(Rect bounds) {
    std::lock_guard lock(mutex_);
    bounds_ = bounds;
}

double Screen::scale() const {
    std::lock_guard lock(mutex_);
    return scale_;
}

void Screen::setScale(double scale) {
    std::lock_guard lock(mutex_);
    // A scale that is not a positive number would size or divide pixel buffers: keep the old one.
    if (scale > 0 && scale < 1000) scale_ = scale;
}

}  // namespace tovik::platform
