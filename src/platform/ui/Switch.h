#pragma once
// An on / off switch; a tap flips it and sends value-changed.
#include "TovikSDK/TovikExport.h"
#include "platform/ui/Control.h"

namespace tovik::platform {

class TOVIK_EXPORT Switch : public Control {
public:
    explicit Switch(Rect frame = Rect(0, 0, 51, 31));
    static Class* staticClass();

    bool isOn() const { return on_; }
    void setOn(bool on, bool animated = false) { on_ = on; }
    Color onTintColor = Color::fromBytes(52, 199, 89);
    void drawContent(GraphicsContext& context) override;

protected:
    void didTapInside(Point) override;

private:
    bool on_ = false;
};

}  // namespace tovik::platform
