/*
 * Sets up a platform custom button with a white title, rounded corners and clipping, under a
 * runtime class registered once.
 */
#include "feedback/FeedbackFormButton.h"

#include "platform/runtime/Runtime.h"
#include "platform/ui/Label.h"

namespace tovik {

platform::Class* FeedbackFormButton::staticClass() {
    static platform::Class* cls = platform::Runtime::registerClass("FeedbackFormButton", platform::Button::staticClass());
    return cls;
}

FeedbackFormButton::FeedbackFormButton(platform::Rect frame) : platform::Button(frame, platform::ButtonType::Custom) {
    setClass(staticClass());
    setTitleColor(platform::Color::whiteColor());
    // Called by hand so that a button built in code also gets the corners.
    awakeFromNib();
}

void FeedbackFormButton::awakeFromNib() {
    layer().cornerRadius = 6;
    setClipsToBounds(true);
}

}  // namespace tovik
