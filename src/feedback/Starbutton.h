#pragma once
// The star button of the star-rating row: the image "star" of TovikSDKFeedbackImages.bundle, tinted
// by the row (gold for the chosen stars, grey otherwise). Its title is its number.
#include "platform/ui/Button.h"

namespace tovik {

class Starbutton : public platform::Button {
public:
    explicit Starbutton(platform::Rect frame = platform::Rect());
    static platform::Class* staticClass();
    // Sets the star image (once the button is owned).
    void awakeFromNib();
    void layoutSubviews() override;
};

}  // namespace tovik
