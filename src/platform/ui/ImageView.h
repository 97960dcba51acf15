#pragma once
// Shows an image scaled into its bounds. Image views take no touches by default.
#include "TovikSDK/TovikExport.h"
#include <memory>

#include "platform/ui/View.h"

namespace tovik::platform {

class Image;

enum class ContentMode { ScaleToFill = 0, ScaleAspectFit = 1, ScaleAspectFill = 2, Center = 4 };

class TOVIK_EXPORT ImageView : public View {
public:
    explicit ImageView(Rect frame = Rect());
    explicit ImageView(std::shared_ptr<Image> image);
    static Class* staticClass();

    std::shared_ptr<Image> image() const { return image_; }
    void setImage(std::shared_ptr<Image> image) { image_ = std::move(image); }
    ContentMode contentMode = ContentMode::ScaleToFill;

    Size intrinsicContentSize() const override;
    void drawContent(GraphicsContext& context) override;

private:
    std::shared_ptr<Image> image_;
};

}  // namespace tovik::platform
