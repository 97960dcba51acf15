/*
 * A system button that shows a template star image and reapplies its image scaling and title font
 * on each layout pass.
 */
#include "feedback/Starbutton.h"

#include "feedback/FeedbackImages.h"
#include "platform/graphics/Image.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace tovik {

platform::Class* Starbutton::staticClass() {
    // The function-local static registers the class once, on first use.
    static platform::Class* cls = platform::Runtime::registerClass("Starbutton", platform::Button::staticClass());
    return cls;
}

Starbutton::Starbutton(platform::Rect frame) : platform::Button(frame, platform::ButtonType::System) {
    setClass(staticClass());
}

void Starbutton::awakeFromNib() {
    // Template rendering: the tint colour paints the star.
    if (auto star = FeedbackImages::imageNamed("star"))
        setImage(star->imageWithRenderingMode(platform::ImageRenderingMode::AlwaysTemplate), platform::kControlStateNormal);
}

void Starbutton::layoutSubviews() {
    // The base layout runs first, so the settings below are applied after whatever it does to the
    // subviews.
    platform::Button::layoutSubviews();
    if (auto image = imageView()) image->contentMode = platform::ContentMode::ScaleAspectFit;
    if (auto label = titleLabel()) label->font = platform::Font::boldSystemFont(12);
}

}  // namespace tovik
