#pragma once
// A spinner that is either animating or stopped (and then hidden when hidesWhenStopped).
#include "TovikSDK/TovikExport.h"
#include "platform/ui/View.h"

namespace tovik::platform {

class TOVIK_EXPORT ActivityIndicatorView : public View {
public:
    explicit ActivityIndicatorView(Rect frame = Rect(0, 0, 20, 20));
    static Class* staticClass();

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return animating_; }
    bool hidesWhenStopped = true;
    Color color = Color::grayColor();
    void drawContent(GraphicsContext& context) override;

private:
    bool animating_ = false;
};

}  // namespace tovik::platform
