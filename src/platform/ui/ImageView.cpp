/*
 * Draws an image into a rectangle worked out from the bounds and the content mode, passing the
 * tint colour along. Without an image nothing is drawn.
 */
#include "platform/ui/ImageView.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/runtime/Runtime.h"

namespace tovik::platform {

Class* ImageView::staticClass() {
    static Class* cls = Runtime::registerClass("UIImageView", View::staticClass());
    return cls;
}

ImageView::ImageView(Rect frame) : View(frame) {
    setClass(staticClass());
    userInteractionEnabled_ = false;
}

ImageView::ImageView(std::shared_ptr<Image> image) : ImageView(Rect()) {
    image_ = std::move(image);
    // Only this constructor sizes the view to its image.
    if (image_) setFrame(Rect(Point{}, image_->size()));
}

// With no image, -1 in each dimension means there is no natural size, as in UIKit.
Size ImageView::intrinsicContentSize() const { return image_ ? image_->size() : Size{-1, -1}; }

void ImageView::drawContent(GraphicsContext& ctx) {
    if (!image_) return;
    Rect b = bounds();
    Size s = image_->size();
    Rect r = b;
    // A zero-sized image would divide by zero below, so it keeps the full bounds.
    if ((contentMode == ContentMode::ScaleAspectFit || contentMode == ContentMode::ScaleAspectFill) && s.width > 0 &&
        s.height > 0) {
        // For a 200x100 image in 100x100 bounds, fit takes the smaller ratio, 0.5, and gives
        // 100x50 at y 25. Fill takes the larger, 1, and gives 200x100 at x -50, past both sides.
        double k = contentMode == ContentMode::ScaleAspectFit ? std::min(b.size.width / s.width, b.size.height / s.height)
                                                              : std::max(b.size.width / s.width, b.size.height / s.height);
        Size d{s.width * k, s.height * k};
        r = Rect(b.midX() - d.width / 2, b.midY() - d.height / 2, d.width, d.height);
    } else if (contentMode == ContentMode::Center) {
        r = Rect(b.midX() - s.width / 2, b.midY() - s.height / 2, s.width, s.height);
    }
    ctx.drawImageTopDown(r, *image_, tintColor());
}

}  // namespace tovik::platform
