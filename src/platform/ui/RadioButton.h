#pragma once
// A radio-button control: one button with an icon and a text. The icon is a circle (radio) or a
// square (check box) of `iconSize` points, on the left or the right of the text, outlined in
// `iconColor`; while the control is selected the icon is filled with `indicatorColor` (a dot in the
// circle, a filled square with a tick in the square), the dot or tick white on a dark fill and black
// on a light one.
#include "TovikSDK/TovikExport.h"
#include <algorithm>
#include <memory>
#include <optional>

#include "platform/ui/Button.h"

namespace tovik::platform {

class TOVIK_EXPORT RadioButton : public Button {
public:
    explicit RadioButton(Rect frame = Rect());
    static Class* staticClass();

    double iconSize = 15;
    bool iconSquare = false;
    bool iconOnRight = false;
    Color iconColor = Color::grayColor();
    Color indicatorColor = Color::systemBlueColor();
    double margin = 12;  // between the edge, the icon and the text
    // Drawn over the filled square while a check box is selected (else a drawn tick).
    std::shared_ptr<Image> checkImage;

    // Where the icon is drawn (this view's coordinates).
    Rect iconRect() const;
    // The colour of the dot or tick over the indicator colour.
    Color markColor() const;
    // The width left for the text in a control `width` points wide.
    double textWidthForWidth(double width) const { return std::max(0.0, width - 3 * margin - iconSize); }

    void layoutSubviews() override;
    void drawContent(GraphicsContext& context) override;
};

}  // namespace tovik::platform
