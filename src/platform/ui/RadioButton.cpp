/*
 * Places and paints a button that acts as a radio button or a check box. Positions are worked out
 * from the bounds on each call, and iconRect and layoutSubviews must agree on margin and iconSize
 * to keep icon and text apart. drawContent paints just the icon; the title is left to the label
 * that layoutSubviews places.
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
    const double x = iconOnRight ? b.maxX() - margin - iconSize : b.minX() + margin;
    return Rect(x, b.midY() - iconSize / 2, iconSize, iconSize);
}

void RadioButton::layoutSubviews() {
    // The base layout runs first, so the label frame set below is the one that stays.
    Button::layoutSubviews();
    if (auto label = titleLabel()) {
        const Rect b = bounds();
        // With a width of 200 and the default sizes the text gets 200 - 36 - 15 = 149 points: from
        // 39 to 188 with the icon on the left, from 12 to 161 with it on the right.
        const double textWidth = textWidthForWidth(b.size.width);
        const double x = iconOnRight ? b.minX() + margin : b.minX() + 2 * margin + iconSize;
        label->setFrame(Rect(x, b.minY(), textWidth, b.size.height));
        label->textAlignment = TextAlignment::Left;
    }
}

Color RadioButton::markColor() const {
    // Relative luminance of the fill: light fills get a dark mark, dark ones a white mark.
    const double luminance = 0.2126 * indicatorColor.red + 0.7152 * indicatorColor.green + 0.0722 * indicatorColor.blue;
    // Pure green (0.7152) gets a black mark, pure red (0.2126) a white one.
    return luminance > 0.6 ? Color::blackColor() : Color::whiteColor();
}

void RadioButton::drawContent(GraphicsContext& ctx) {
    const Rect icon = iconRect();
    const auto outline = iconSquare ? BezierPath::pathWithRoundedRect(icon, 2) : BezierPath::pathWithOvalInRect(icon);
    if (isSelected()) {
        ctx.setFillColor(indicatorColor);
        ctx.beginPath();
        ctx.addPath(outline);
        ctx.fillPath();
        const Color mark = markColor();
        // Drawn as a template in the mark colour, so the image's own colours do not show. A circle
        // ignores checkImage.
        if (iconSquare && checkImage) {
            ctx.drawImageTopDown(icon, *checkImage->imageWithRenderingMode(ImageRenderingMode::AlwaysTemplate), mark);
            return;
        }
        ctx.setStrokeColor(mark);
        ctx.setLineWidth(2);
        ctx.beginPath();
        if (iconSquare) {  // a tick
            // y grows downwards: in a 15 point icon the tick runs from (3.3, 7.5) down to (6.3,
            // 10.8), then up to (12, 4.2).
            ctx.moveTo(icon.minX() + icon.size.width * 0.22, icon.midY());
            ctx.addLineTo(icon.minX() + icon.size.width * 0.42, icon.minY() + icon.size.height * 0.72);
            ctx.addLineTo(icon.minX() + icon.size.width * 0.80, icon.minY() + icon.size.height * 0.28);
        } else {  // a dot
            // Leaves a dot 40 percent of the icon wide: 6 points in a 15 point icon.
            const double inset = icon.size.width * 0.3;
            ctx.addEllipseInRect(Rect(icon.minX() + inset, icon.minY() + inset, icon.size.width - 2 * inset,
                                      icon.size.height - 2 * inset));
        }
        if (iconSquare) ctx.strokePath();
        else {
            ctx.setFillColor(mark);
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
