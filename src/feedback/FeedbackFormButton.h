#pragma once
// The filled button of the form's rows (submit, thank-you OK): rounded corners of 6 points, clipped.
#include "platform/ui/Button.h"

namespace tovik {

class FeedbackFormButton : public platform::Button {
public:
    explicit FeedbackFormButton(platform::Rect frame = platform::Rect());
    static platform::Class* staticClass();
    // What loading the button from a layout does: the corner radius and the clipping.
    void awakeFromNib();
};

}  // namespace tovik
