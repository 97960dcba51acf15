/*
 * Paints a button's radio or check icon directly into its own context and places the inherited
 * title label beside it. iconRect and layoutSubviews work from the same margin, iconSize and
 * iconOnRight, so a change to the geometry in one has to be matched in the other. drawContent
 * takes its place from iconRect and its look from the selected state.
 */
#include "platform/ui/RadioButton.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/runtime/Runtime.h"
#include "platform/ui/Label.h"

namespace tovik::platform {

Class* RadioButton::staticClass() {
    static Class* cls = Runtime::registerClass("RadioButton", Button::staticClass());
    return cls;
}

RadioButton::RadioButton(Rect frame) : Button(frame, ButtonType::Custom) {
    setClass(staticClass());
    setTitleColor(Color::blackColor());
}

Rect RadioButton::iconRect() const {
    const Rect b = bounds();
    // In a view 200 wide with margin 12 and iconSize 15, the icon starts at 12 on the left, or at
    // 200 - 12 - 15 = 173 on the right.
    const double x = iconOnRight ? b.maxX() - margin - iconSize : b.minX() + margin;
    return Rect(x, b.midY() - iconSize / 2, iconSize, iconSize);
}

void RadioButton::layoutSubviews() {
    Button::layoutSubviews();
    if (auto label = titleLabel()) {
        const Rect b = bounds();
        // Three margins are taken off: outer edge, gap to the icon, far edge. At width 200 that
        // leaves 200 - 36 - 15 = 149, so the text runs from 39 to 188, or from 12 to 161 with the
        // icon on the right. A view too narrow for the icon gets width 0, not a negative one.
        const double textWidth = std::max(0.0, b.size.width - 3 * margin - iconSize);
        const double x = iconOnRight ? b.minX() + margin : b.minX() + 2 * margin + iconSize;
        label->setFrame(Rect(x, b.minY(), textWidth, b.size.height));
        label->textAlignment = TextAlignment::Left;
    }
}

void RadioButton::drawContent(GraphicsContext& ctx) {
    const Rect icon = iconRect();
    const auto outline = iconSquare ? BezierPath::pathWithRoundedRect(icon, 2) : BezierPath::pathWithOvalInRect(icon);
    if (isSelected()) {
        ctx.setFillColor(indicatorColor);
        ctx.beginPath();
        ctx.addPath(outline);
        ctx.fillPath();
        if (iconSquare && checkImage) {
            ctx.drawImageTopDown(icon, *checkImage);
            // Returning here keeps the white tick from being drawn over the image.
            return;
        }
        ctx.setStrokeColor(Color::whiteColor());
        ctx.setLineWidth(2);
        ctx.beginPath();
        if (iconSquare) {  // a tick
            ctx.moveTo(icon.minX() + icon.size.width * 0.22, icon.midY());
            ctx.addLineTo(icon.minX() + icon.size.width * 0.42, icon.minY() + icon.size.height * 0.72);
            ctx.addLineTo(icon.minX() + icon.size.width * 0.80, icon.minY() + icon.size.height * 0.28);
        } else {  // a dot
            // An icon of 15 gives an inset of 4.5 and so a dot 6 across.
            const double inset = icon.size.width * 0.3;
            ctx.addEllipseInRect(Rect(icon.minX() + inset, icon.minY() + inset, icon.size.width - 2 * inset,
                                      icon.size.height - 2 * inset));
        }
        // The tick is an open line and has to be stroked. The dot is filled, which needs white set
        // first because the fill colour is still indicatorColor.
        if (iconSquare) ctx.strokePath();
        else {
            ctx.setFillColor(Color::whiteColor());
            ctx.fillPath();
        }
    } else {
        ctx.setStrokeColor(iconColor);
        ctx.setLineWidth(1.5);
        ctx.beginPath();
        ctx.addPath(outline);
        ctx.strokePath();
    }
}

}  // namespace tovik::platform
