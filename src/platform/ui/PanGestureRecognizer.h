#pragma once
// Pan: begins when the touches have moved more than 10 points, changes while they move, ends when
// they lift. The translation is measured from where they went down.
#include "TovikSDK/TovikExport.h"
#include "platform/ui/GestureRecognizer.h"

namespace tovik::platform {

class TOVIK_EXPORT PanGestureRecognizer : public GestureRecognizer {
public:
    PanGestureRecognizer();
    static Class* staticClass();

    // Movement since the touches went down, in `view`'s (null: the window's) coordinates.
    Point translationInView(const View* view) const;

    void touchesBegan(const TouchSet& touches, Event* event) override;
    void touchesMoved(const TouchSet& touches, Event* event) override;
    void touchesEnded(const TouchSet& touches, Event* event) override;
    void touchesCancelled(const TouchSet& touches, Event* event) override;

private:
    Point start_;  // window coordinates
};

}  // namespace tovik::platform
