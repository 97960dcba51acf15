/*
 * Paints a view tree depth first into a graphics context, parents before their children. The entry
 * points map the root's bounds onto the target rectangle, then a recursive helper handles each
 * view inside its own saved graphics state, so offsets, clips and alpha set for one view do not
 * leak to its siblings. Opacity travels down as a running product.
 */
#include "platform/graphics/ViewHierarchyRenderer.h"

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/View.h"

namespace tovik::platform {

namespace {
// Takes the accumulated alpha of the ancestors: 0.5 above a view of 0.5 draws at 0.25. A hidden
// view returns early and takes its whole subtree with it.
void drawView(GraphicsContext& ctx, View& v, double parentAlpha, bool isRoot) {
    if (v.isHidden() || v.alpha() <= 0) return;
    double alpha = parentAlpha * v.alpha();
    Rect frame = v.frame();
    Rect bounds = v.bounds();
    ctx.saveGState();
    // The root's frame is skipped because renderInto has already placed it.
    if (!isRoot) ctx.translateCTM(frame.origin.x, frame.origin.y);
    // Moves the bounds origin to the view's corner: with bounds starting at y = 100, content at y
    // = 100 appears at the top edge.
    ctx.translateCTM(-bounds.origin.x, -bounds.origin.y);
    ctx.setAlpha(alpha);
    const Layer& layer = v.layer();
    BezierPath shape = layer.cornerRadius > 0 ? BezierPath::pathWithRoundedRect(bounds, layer.cornerRadius)
                                              : BezierPath::pathWithRect(bounds);
    if (const auto& bg = v.backgroundColor(); bg && bg->alpha > 0) {
        ctx.setFillColor(*bg);
        ctx.beginPath();
        shape.appendTo(ctx);
        ctx.fillPath();
    }
    if (v.clipsToBounds()) {
        ctx.beginPath();
        shape.appendTo(ctx);
        ctx.clip();
    }
    v.drawContent(ctx);
    // Iterates over a copy that holds references, so a subview list changed during drawing cannot
    // invalidate the loop.
    for (const auto& sub : std::vector<std::shared_ptr<View>>(v.subviews())) drawView(ctx, *sub, alpha, false);
    // Drawn after the subviews so the border lies on top of them. A clip set above still applies
    // and cuts the stroke at the shape's edge.
    if (layer.borderWidth > 0 && layer.borderColor) {
        ctx.setStrokeColor(*layer.borderColor);
        ctx.setLineWidth(layer.borderWidth);
        ctx.beginPath();
        shape.appendTo(ctx);
        ctx.strokePath();
    }
    ctx.restoreGState();
}
}  // namespace

void ViewHierarchyRenderer::renderInto(GraphicsContext& ctx, View& root, const Rect& rect) {
    Rect b = root.bounds();
    if (b.size.width <= 0 || b.size.height <= 0 || rect.isNull()) return;
    ctx.saveGState();
    ctx.translateCTM(rect.origin.x, rect.origin.y);
    // Bounds of 100 x 50 into a 200 x 100 rect at (10, 20) scale by 2, so point (5, 5) lands at
    // (20, 30). Translating first keeps the rect's origin unscaled.
    ctx.scaleCTM(rect.size.width / b.size.width, rect.size.height / b.size.height);
    drawView(ctx, root, ctx.alpha(), true);
    ctx.restoreGState();
}

bool ViewHierarchyRenderer::render(View& root, const Rect& rect) {
    auto ctx = GraphicsContext::current();
    if (!ctx) return false;
    Rect b = root.bounds();
    if (b.size.width <= 0 || b.size.height <= 0) return false;
    renderInto(*ctx, root, rect);
    return true;
}

}  // namespace tovik::platform
